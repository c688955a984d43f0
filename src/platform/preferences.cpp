#include "platform/preferences.h"

#include "platform/errors.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

namespace corvane {

namespace {

std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                                       QStringLiteral("Corvane Receiver"));
}

} // namespace

SettingsPreferencesStore::SettingsPreferencesStore() = default;
SettingsPreferencesStore::~SettingsPreferencesStore() = default;

QCoro::Task<> SettingsPreferencesStore::open()
{
    if (!m_settings) {
        m_settings = openSettings();
        m_settings->allKeys(); // QSettings reads the file, and finds it faulty, at the first read
        if (m_settings->status() != QSettings::NoError) {
            // QSettings never writes over a file it could not read, so every
            // write would fail from now on: move the file aside, keep it for
            // the user, and start from the defaults.
            const QString file = m_settings->fileName();
            m_settings.reset();
            const QString aside = file + QStringLiteral(".corrupt-")
                                  + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
            if (QFile::rename(file, aside))
                m_setAsideFile = aside;
            m_settings = openSettings();
        }
    }
    co_return;
}

QSettings &SettingsPreferencesStore::settings() const
{
    if (!m_settings)
        throw PlatformError(QStringLiteral("preferences-not-open"));
    return *m_settings;
}

std::optional<QString> SettingsPreferencesStore::text(QString key) const
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferencesStore::boolean(QString key) const
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toBool();
}

QCoro::Task<> SettingsPreferencesStore::setText(QString key, QString value)
{
    settings().setValue(key, value);
    flush();
    co_return;
}

QCoro::Task<> SettingsPreferencesStore::setBoolean(QString key, bool value)
{
    settings().setValue(key, value);
    flush();
    co_return;
}

void SettingsPreferencesStore::flush()
{
    // QSettings replaces the file atomically on sync, so a kill right after keeps it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("preferences-write-failed"), m_settings->fileName());
}

} // namespace corvane
