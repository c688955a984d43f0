#pragma once

#include <QObject>
#include <QStringList>

namespace corvane {

class Clock;

// The activity log: time-stamped Korean lines, newest first, at most kCap.
class ActivityLog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityLog)
public:
    static constexpr int kCap = 80;

    explicit ActivityLog(const Clock &clock, QObject *parent = nullptr);

    // "HH:MM  message", newest first.
    const QStringList &lines() const { return m_lines; }
    void append(const QString &message);
    // The window has gone: nothing is written any more.
    void close();

Q_SIGNALS:
    void changed();

private:
    const Clock &m_clock;
    QStringList m_lines;
    bool m_closed = false;
};

} // namespace corvane
