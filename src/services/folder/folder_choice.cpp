/*
 * Runs a change of the save folder as one coroutine in which each step waits for the one before,
 * and an exception skips the remaining steps and ends in the log and the error line.
 */
#include "services/folder/folder_choice.h"

#include "core/log_text.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/folder_picker.h"
#include "services/activity_log.h"
#include "services/error_line.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"

namespace corvane {

FolderChoice::FolderChoice(FolderPicker &picker, Settings &settings, SaveFolder &saveFolder, FolderFiles &files, ActivityLog &log,
                           ErrorLine &errorLine, QObject *parent)
    : QObject(parent)
    , m_picker(picker)
    , m_settings(settings)
    , m_saveFolder(saveFolder)
    , m_files(files)
    , m_log(log)
    , m_errorLine(errorLine)
{
}

FolderChoice::~FolderChoice() = default;

QCoro::Task<> FolderChoice::pick()
{
    m_log.append(logtext::folderPickerOpened());
    const LifetimeGuard alive = m_lifetime.guard();
    try {
        const std::optional<QString> chosen = co_await m_picker.pickFolder(m_saveFolder.path());
        if (!alive)
            co_return;
        if (!chosen) {
            m_log.append(logtext::folderPickCancelled());
            co_return;
        }
        // Preparing comes before storing, so that a folder that fails here does not become the
        // stored setting.
        const QString result = co_await m_saveFolder.prepare(*chosen);
        if (!alive)
            co_return;
        co_await m_settings.setSaveFolder(*chosen);
        if (!alive)
            co_return;
        // Takes both the stored choice and the folder prepare() returned, as the two can differ.
        m_saveFolder.adopt(*chosen, result);
        co_await m_files.refresh();
        if (!alive)
            co_return;
        m_log.append(logtext::saveFolderChanged(result));
    } catch (const std::exception &error) {
        // An awaited step can also throw after this object is gone, so the handler checks before
        // using members.
        if (!alive)
            co_return;
        m_log.append(logtext::folderPickFailed(errorText(error)));
        m_errorLine.show(logtext::folderPickFailedShown(errorText(error)));
    }
}

} // namespace corvane
