#pragma once

#include "platform/lifetime.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace corvane {

class ActivityLog;
class ErrorLine;
class FolderFiles;
class FolderPicker;
class SaveFolder;
class Settings;

// The user's choice of another workspace folder: the picker, the new folder
// prepared and stored, the file list rescanned.
class FolderChoice final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderChoice)
public:
    FolderChoice(FolderPicker &picker, Settings &settings, SaveFolder &saveFolder, FolderFiles &files, ActivityLog &log,
                 ErrorLine &errorLine, QObject *parent = nullptr);
    ~FolderChoice() override;

    // Opens the picker at the current folder. The choice is what is stored,
    // also while the temporary folder has to stand in for it.
    QCoro::Task<> pick();

private:
    FolderPicker &m_picker;
    Settings &m_settings;
    SaveFolder &m_saveFolder;
    FolderFiles &m_files;
    ActivityLog &m_log;
    ErrorLine &m_errorLine;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
