/*
 * Lists the files directly inside a folder as sorted paths, without descending into subfolders.
 * Each entry must be a file, then pass two name filters: one for system clutter, one for the
 * temporary files of this program.
 */
#include "storage/folder_scan.h"

#include "storage/file_names.h"
#include "platform/errors.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace corvane {

bool isIgnoredSystemFile(const QString &name)
{
    // A name may be a whole relative path: "photos/__MACOSX/a.jpg" splits into three pieces, and
    // the second one makes it ignored. Case matters in the comparison.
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
    // A missing folder, or a path that is not a folder, counts as empty rather than as an error.
    if (!QFileInfo(folder).isDir())
        return {};

    // opendir/readdir rather than QDir so that a failing listing is reported
    // instead of silently giving fewer entries.
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        throw FileSystemError(QStringLiteral("Cannot list directory: ") + QString::fromLocal8Bit(std::strerror(errno)), folder);
    // Closes the directory on every way out, including the throw below.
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
    // The paths share the folder prefix, so the names decide the order: "B.txt" (U+0042) comes
    // before "a.txt" (U+0061).
    return files;
}

} // namespace corvane
