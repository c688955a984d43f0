/*
 * Serialises JSON on one line; the strict handler throws on invalid UTF-8 instead of replacing it.
 */
#include "core/compact_json.h"

namespace corvane {

QByteArray compactJson(const nlohmann::ordered_json &value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace corvane
