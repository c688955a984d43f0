/*
 * Reloads the page's file list from the save folder and edits the selection over it, so that what
 * is selected stays within what is listed.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "storage/folder_scan.h"

namespace corvane {

QCoro::Task<> ReceiverHomePageState::refreshFolderFiles()
{
    // No co_await inside ?: here: GCC 12 miscompiles it (the result string is garbage).
    const LifetimeGuard alive = guard();
    QString folder;
    if (saveFolderPath)
        folder = *saveFolderPath;
    else
        folder = co_await ensureSaveFolder();
    if (!alive)
        co_return;
    // The scan does not suspend, so the alive check above still holds after it.
    const QStringList files = scanFolderFileList(folder);
    if (!mounted())
        co_return;
    setState([&] {
        folderFiles = files;
        selectedFilePaths.removeIf([&](const QString &path) { return !files.contains(path); });
    });
}

void ReceiverHomePageState::toggleFileSelection(const QString &path, bool selected)
{
    setState([&] {
        // A path is added only while it is listed and not yet selected; removing one that is not
        // selected leaves the selection as it was.
        if (!selected)
            selectedFilePaths.removeAll(path);
        else if (folderFiles.contains(path) && !selectedFilePaths.contains(path))
            selectedFilePaths.append(path);
    });
}

void ReceiverHomePageState::selectAllFiles()
{
    setState([&] { selectedFilePaths = folderFiles; });
}

void ReceiverHomePageState::clearFileSelection()
{
    setState([&] { selectedFilePaths.clear(); });
}

} // namespace corvane
