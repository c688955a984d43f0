#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace corvane {

// The wire form of every JSON record we write: compact, keys in insertion
// order, UTF-8 with non-ASCII characters left unescaped. Raises
// nlohmann::json::type_error on text that is not valid UTF-8.
QByteArray compactJson(const nlohmann::ordered_json &value);

} // namespace corvane
