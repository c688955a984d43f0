/*
 * Lists the files of the save folder and keeps the page's list and selection in step with it.
 * refreshFolderFiles finds the folder, has scanFolderFileList read it and puts the result in
 * folderFiles; the selection methods then work on that list. Between them they hold
 * selectedFilePaths to paths that folderFiles contains.
 */
#include "pages/receiver_home_page/folder/folder_files.h"

#include "pages/receiver_home_page/folder/file_names.h"

#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "platform/errors.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace corvane {

// One piece of a path is enough to decide: "photos/__MACOSX/a.jpg" is ignored for its middle
// piece, "._a.jpg" for its prefix.
bool isIgnoredSystemFile(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    const QStringList pieces = name.split(separators);
    return std::any_of(pieces.begin(), pieces.end(), [](const QString &piece) {
        if (piece.trimmed().isEmpty())
            return false;
        return piece == QLatin1String(".DS_Store") || piece == QLatin1String("__MACOSX")
               || piece.startsWith(QLatin1String("._"));
    });
}

QStringList scanFolderFileList(const QString &folder)
{
    // A path that is missing or is no folder gives an empty list; a folder that exists but cannot
    // be opened throws.
    if (!QFileInfo(folder).isDir())
        return {};

    // opendir/readdir rather than QDir so that a failing listing is reported
    // instead of silently giving fewer entries.
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        throw FileSystemError(QStringLiteral("Cannot list directory: ") + QString::fromLocal8Bit(std::strerror(errno)), folder);
    // Closes the handle whether the function returns or throws.
    const auto closer = qScopeGuard([directory] { ::closedir(directory); });

    QStringList files;
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo(path).isFile()) // follows links; broken links and folders are not files
            continue;
        if (isIgnoredSystemFile(name) || isOwnTemporaryFileName(name))
            continue;
        files.append(path);
        errno = 0;
    }
    if (errno != 0)
        throw FileSystemError(QStringLiteral("Cannot list directory: ") + QString::fromLocal8Bit(std::strerror(errno)), folder);

    // QString's operator< compares UTF-16 code units, a prefix first.
    std::sort(files.begin(), files.end());
    return files;
}

QCoro::Task<> ReceiverHomePageState::refreshFolderFiles()
{
    // No co_await inside ?: here: GCC 12 miscompiles it (the result string is garbage).
    const LifetimeGuard alive = guard();
    QString folder;
    if (saveFolderPath)
        folder = *saveFolderPath;
    else
        folder = co_await ensureSaveFolder();
    // The page may have gone during ensureSaveFolder, so this comes before mounted() or any other
    // use of a member.
    if (!alive)
        co_return;
    const QStringList files = scanFolderFileList(folder);
    if (!mounted())
        co_return;
    setState([&] {
        folderFiles = files;
        // Drops selected paths that the new scan no longer found, so the selection cannot name a
        // vanished file.
        selectedFilePaths.removeIf([&](const QString &path) { return !files.contains(path); });
    });
}

void ReceiverHomePageState::toggleFileSelection(const QString &path, bool selected)
{
    setState([&] {
        // Deselecting works for a path that is no longer listed too; selecting passes over
        // unlisted paths and ones already selected, so none is added twice.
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
