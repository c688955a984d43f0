#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QSettings;

namespace corvane {

// The per-user key-value store. Opened once; reads come from memory after that,
// and every write is awaited and flushed. Failures raise PlatformError.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    virtual QCoro::Task<> open() = 0;
    virtual std::optional<QString> text(QString key) const = 0;
    virtual std::optional<bool> boolean(QString key) const = 0;
    virtual QCoro::Task<> setText(QString key, QString value) = 0;
    virtual QCoro::Task<> setBoolean(QString key, bool value) = 0;
    // Where open() moved a stored file that could not be read, starting
    // empty instead; none when there was nothing to move.
    virtual std::optional<QString> setAsideFile() const = 0;
};

// QSettings in the native format (an ini file under the user's config folder).
class SettingsPreferencesStore final : public PreferencesStore
{
public:
    SettingsPreferencesStore();
    ~SettingsPreferencesStore() override;

    QCoro::Task<> open() override;
    std::optional<QString> text(QString key) const override;
    std::optional<bool> boolean(QString key) const override;
    QCoro::Task<> setText(QString key, QString value) override;
    QCoro::Task<> setBoolean(QString key, bool value) override;
    std::optional<QString> setAsideFile() const override { return m_setAsideFile; }

private:
    QSettings &settings() const;
    void flush();

    std::unique_ptr<QSettings> m_settings;
    std::optional<QString> m_setAsideFile;
};

} // namespace corvane
