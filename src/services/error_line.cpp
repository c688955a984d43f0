/*
 * Holds at most one error text and signals only real changes; a timer removes a passing text
 * unless another has replaced it.
 */
#include "services/error_line.h"

namespace corvane {

ErrorLine::ErrorLine(QObject *parent)
    : QObject(parent)
{
    m_passingTimer.setSingleShot(true);
    connect(&m_passingTimer, &QTimer::timeout, this, [this] {
        // Compared by content, so a different error shown meanwhile survives.
        if (m_text && m_text == m_passing)
            clear();
        m_passing.reset();
    });
}

void ErrorLine::show(const QString &text)
{
    set(text);
}

void ErrorLine::showPassing(const QString &text)
{
    m_passing = text;
    set(text);
    // Starting again gives a newer passing text its full time.
    m_passingTimer.start(passingDuration);
}

void ErrorLine::clear()
{
    set(std::nullopt);
}

void ErrorLine::set(std::optional<QString> text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    Q_EMIT changed();
}

} // namespace corvane
