#pragma once

#include <QDateTime>

namespace corvane {

// The wall clock, so tests can control time stamps and name prefixes.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime localNow() const = 0;
    virtual qint64 millisecondsSinceEpoch() const = 0;
    virtual qint64 microsecondsSinceEpoch() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime localNow() const override;
    qint64 millisecondsSinceEpoch() const override;
    qint64 microsecondsSinceEpoch() const override;
};

} // namespace corvane
