/*
 * Maps typed getters and setters onto string keys of a preferences store it refers to but does not
 * own. Getters answer synchronously from what the store holds; setters are coroutines that await
 * the store's open() before writing, so an open that throws ends the setter with nothing written.
 * A text never stored comes back as an empty optional.
 */
#include "core/settings.h"

#include "platform/preferences.h"

namespace corvane {

namespace {

// Saved values are found by these strings, so renaming one leaves the value stored under the old
// key unread.
const QString kSaveFolder = QStringLiteral("save_folder");
const QString kLanguage = QStringLiteral("app_language");
const QString kReceiverDeviceName = QStringLiteral("receiver_device_name");
const QString kAutoStart = QStringLiteral("auto_start");
// Not a setting the user makes: what the application has told the user once.
const QString kBackgroundNoticeShown = QStringLiteral("background_notice_shown");

} // namespace

Settings::Settings(PreferencesStore &store)
    : m_store(store)
{
}

QCoro::Task<> Settings::open()
{
    return m_store.open();
}

std::optional<QString> Settings::setAsideFile() const
{
    return m_store.setAsideFile();
}

std::optional<QString> Settings::saveFolder() const
{
    return m_store.text(kSaveFolder);
}

// Taken by value: the coroutine may suspend in open(), and a reference to the caller's string
// could dangle before setText runs.
QCoro::Task<> Settings::setSaveFolder(QString folder)
{
    co_await m_store.open();
    co_await m_store.setText(kSaveFolder, folder);
}

Language Settings::language() const
{
    return languageFromCode(m_store.text(kLanguage));
}

QCoro::Task<> Settings::setLanguage(Language language)
{
    co_await m_store.open();
    co_await m_store.setText(kLanguage, languageCode(language));
}

std::optional<QString> Settings::receiverDeviceName() const
{
    return m_store.text(kReceiverDeviceName);
}

QCoro::Task<> Settings::setReceiverDeviceName(QString name)
{
    co_await m_store.open();
    co_await m_store.setText(kReceiverDeviceName, name);
}

bool Settings::autoStart() const
{
    // A key never written counts as off.
    return m_store.boolean(kAutoStart).value_or(false);
}

QCoro::Task<> Settings::setAutoStart(bool enabled)
{
    co_await m_store.open();
    co_await m_store.setBoolean(kAutoStart, enabled);
}

bool Settings::backgroundNoticeShown() const
{
    return m_store.boolean(kBackgroundNoticeShown).value_or(false);
}

QCoro::Task<> Settings::setBackgroundNoticeShown()
{
    co_await m_store.open();
    co_await m_store.setBoolean(kBackgroundNoticeShown, true);
}

} // namespace corvane
