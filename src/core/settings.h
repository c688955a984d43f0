#pragma once

#include "core/language.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

class PreferencesStore;

// The four stored settings, typed: the only place their keys are spelled;
// beside them, one memory of the desktop shell's own (not a setting).
// Reads come from the opened store's memory; every write opens the store
// first and raises what the store raises.
class Settings final
{
public:
    explicit Settings(PreferencesStore &store);
    Q_DISABLE_COPY_MOVE(Settings)

    QCoro::Task<> open();
    // Where opening moved a file that could not be read; none when nothing was moved.
    std::optional<QString> setAsideFile() const;

    std::optional<QString> saveFolder() const;
    QCoro::Task<> setSaveFolder(QString folder);

    // The stored language, normalized: Korean unless exactly one of the four codes.
    Language language() const;
    QCoro::Task<> setLanguage(Language language);

    std::optional<QString> receiverDeviceName() const;
    QCoro::Task<> setReceiverDeviceName(QString name);

    bool autoStart() const;
    QCoro::Task<> setAutoStart(bool enabled);

    // Whether the notice that a closed window keeps running in the tray was shown.
    bool backgroundNoticeShown() const;
    QCoro::Task<> setBackgroundNoticeShown();

private:
    PreferencesStore &m_store;
};

} // namespace corvane
