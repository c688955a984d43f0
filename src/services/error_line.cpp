#include "services/error_line.h"

namespace corvane {

ErrorLine::ErrorLine(QObject *parent)
    : QObject(parent)
{
}

void ErrorLine::show(const QString &text)
{
    set(text);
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
