#include "core/file_size_formatter.h"

#include <cmath>

namespace corvane {

namespace {

// One decimal, rounded from the exact value of the double with halves away
// from zero. x87 long double holds value * 10 exactly (53 + 4 bits).
QString oneDecimal(double value)
{
    const long double tenths = std::round(static_cast<long double>(value) * 10.0L);
    const auto whole = static_cast<long long>(tenths);
    return QStringLiteral("%1.%2").arg(whole / 10).arg(whole % 10);
}

} // namespace

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double value = static_cast<double>(bytes);
    if (bytes < 1024LL * 1024)
        return oneDecimal(value / 1024) + QStringLiteral(" KB");
    if (bytes < 1024LL * 1024 * 1024)
        return oneDecimal(value / 1024 / 1024) + QStringLiteral(" MB");
    return oneDecimal(value / 1024 / 1024 / 1024) + QStringLiteral(" GB");
}

} // namespace corvane
