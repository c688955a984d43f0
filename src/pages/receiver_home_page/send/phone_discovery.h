#pragma once

#include <QString>

namespace corvane {

// The last four characters of an identifier text without its dashes.
QString shortDeviceId(const QString &identifier);

} // namespace corvane
