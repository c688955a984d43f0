/*
 * Holds the language being shown; restore() applies one without storing it, while choose() stores
 * first and then shows.
 */
#include "services/interface_language.h"

#include "core/settings.h"

namespace corvane {

InterfaceLanguage::InterfaceLanguage(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

InterfaceLanguage::~InterfaceLanguage() = default;

void InterfaceLanguage::restore(Language language)
{
    if (language == m_language)
        return;
    m_language = language;
    Q_EMIT changed();
}

QCoro::Task<> InterfaceLanguage::choose(Language language)
{
    if (language == m_language)
        co_return;
    const LifetimeGuard alive = m_lifetime.guard();
    // m_language changes only after this wait, so an exception from the store leaves the old
    // language showing.
    co_await m_settings.setLanguage(language);
    if (!alive)
        co_return;
    m_language = language;
    Q_EMIT changed();
    Q_EMIT chosen();
}

} // namespace corvane
