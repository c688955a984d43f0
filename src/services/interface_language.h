#pragma once

#include "core/app_text.h"
#include "core/language.h"
#include "platform/lifetime.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace corvane {

class Settings;

// The language of the interface: Korean until the settings are loaded, then
// the stored one, then the user's choices (each stored before it shows).
class InterfaceLanguage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterfaceLanguage)
public:
    explicit InterfaceLanguage(Settings &settings, QObject *parent = nullptr);
    ~InterfaceLanguage() override;

    Language language() const { return m_language; }
    AppText text() const { return AppText(m_language); }

    // The stored language, applied at load; nothing is written.
    void restore(Language language);
    // Stores the choice, then shows it. The language already shown is neither
    // stored nor shown again. Raises what the store raises; nothing changes then.
    QCoro::Task<> choose(Language language);

Q_SIGNALS:
    void changed();
    // A choice of the user has taken effect.
    void chosen();

private:
    Settings &m_settings;
    Language m_language = Language::Korean;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
