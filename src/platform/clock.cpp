/*
 * Reads the system's wall clock in each method, so values can jump backwards when that clock is
 * adjusted.
 */
#include "platform/clock.h"

#include <chrono>

namespace corvane {

QDateTime SystemClock::localNow() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::millisecondsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::microsecondsSinceEpoch() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace corvane
