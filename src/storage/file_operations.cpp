/*
 * Wraps Qt and POSIX file calls so that failed writes, replacements and deletions surface as
 * FileSystemError carrying a reason and a path. Replacement builds on the whole-file write, which
 * returns only after its bytes are synced; the queries at the end look at the path afresh on each
 * call.
 */
#include "storage/file_operations.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace corvane {

namespace {

[[noreturn]] void fail(const QString &what, const QFile &file)
{
    throw FileSystemError(what + QStringLiteral(": ") + file.errorString(), file.fileName());
}

} // namespace

void createDirectories(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    // Told apart from a failing mkpath so that the error names the real obstacle.
    if (info.exists())
        throw FileSystemError(QStringLiteral("Cannot create directory: a file is in the way"), folder);
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Cannot create directory"), folder);
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot open file for writing"), file);
    if (file.write(bytes) != bytes.size())
        fail(QStringLiteral("Cannot write file"), file);
    // QFile buffers writes: flush hands the bytes to the system, and only then can fsync force
    // them to storage. In the other order, fsync would miss what is still buffered.
    if (!file.flush())
        fail(QStringLiteral("Cannot flush file"), file);
    if (::fsync(file.handle()) != 0)
        throw FileSystemError(QStringLiteral("Cannot sync file: ") + QString::fromLocal8Bit(std::strerror(errno)), path);
    // close() returns nothing, so a failure shows only in error().
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot close file"), file);
}

void replaceWholeFile(const QString &path, const QByteArray &bytes)
{
    // A sibling path keeps both names in one folder, as rename cannot move a file across file
    // systems.
    const QString next = path + QStringLiteral(".new");
    writeWholeFile(next, bytes);
    // rename(2) replaces the target in one step; QFile::rename refuses to.
    if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) != 0) {
        // Read before the removal below, which may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(next);
        throw FileSystemError(QStringLiteral("Cannot replace file: ") + reason, path);
    }
}

void removeFileIfPresent(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.remove())
        fail(QStringLiteral("Cannot delete file"), file);
}

qint64 fileLength(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo gives size 0 for a missing file, which would pass for an empty one.
    if (!info.exists())
        throw FileSystemError(QStringLiteral("No such file"), path);
    if (info.isDir())
        throw FileSystemError(QStringLiteral("Is a directory"), path);
    return info.size();
}

bool existsAsNonDirectory(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace corvane
