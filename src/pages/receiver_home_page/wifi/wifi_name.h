#pragma once

#include <QString>

#include <optional>

namespace corvane {

// The Wi-Fi name as shown: trimmed; none for nothing, blanks or "<unknown ssid>";
// double quotes removed at both ends (those inside stay).
std::optional<QString> cleanWifiName(const std::optional<QString> &answer);

} // namespace corvane
