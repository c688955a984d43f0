#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace corvane {

// The record a phone reads before sending: {"mode":"standard"}, or the fast
// record (endpoint, token and header names, eleven keys in a fixed order)
// when the mode is "fast" and the upload server runs (uri and token set).
nlohmann::ordered_json wifiHandshakeRecord(const QString &transferMode, const std::optional<QUrl> &uploadUri,
                                           const std::optional<QString> &token);

} // namespace corvane
