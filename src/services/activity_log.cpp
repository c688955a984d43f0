/*
 * Keeps a bounded list of time-stamped lines, newest first, and signals each addition until it is
 * closed.
 */
#include "services/activity_log.h"

#include "platform/clock.h"

#include <QTime>

namespace corvane {

ActivityLog::ActivityLog(const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void ActivityLog::append(const QString &message)
{
    if (m_closed)
        return;
    const QTime now = m_clock.localNow().time();
    // At 9:05 the line starts "09:05". The message is filled in last, so a "%1" inside it stays as
    // written.
    m_lines.prepend(QStringLiteral("%1:%2  %3")
                        .arg(now.hour(), 2, 10, QLatin1Char('0'))
                        .arg(now.minute(), 2, 10, QLatin1Char('0'))
                        .arg(message));
    if (m_lines.size() > kCap)
        m_lines.removeLast();
    Q_EMIT changed();
}

void ActivityLog::close()
{
    m_closed = true;
}

} // namespace corvane
