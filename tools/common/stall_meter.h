#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace corvane::tools {

// The longest the event loop kept a 5 ms timer waiting: a tick that comes
// late means the loop was busy with something else all that time.
class StallMeter final : public QObject
{
public:
    static constexpr int kIntervalMs = 5;

    explicit StallMeter(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
        });
    }

    // Starts (again) from now, forgetting earlier gaps.
    void restart()
    {
        m_longestGapMs = 0;
        m_sinceTick.start();
        m_timer.start(kIntervalMs);
    }

    // Also counts the wait since the last tick, in case the loop is still held.
    qint64 longestGapMs() const
    {
        return m_sinceTick.isValid() ? std::max(m_longestGapMs, m_sinceTick.elapsed()) : 0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
};

} // namespace corvane::tools
