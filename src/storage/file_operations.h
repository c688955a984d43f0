#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

// File-system primitives of the workspace. Each raises FileSystemError.

// Creates folder with all missing parents; an existing folder is fine.
void createDirectories(const QString &folder);

// Creates or truncates path, writes bytes and forces them to storage.
void writeWholeFile(const QString &path, const QByteArray &bytes);

// Replaces path as a whole: bytes go to a file beside it (writeWholeFile),
// which then takes its name, so a crash leaves the old file or the new one.
void replaceWholeFile(const QString &path, const QByteArray &bytes);

// Deletes path when it exists.
void removeFileIfPresent(const QString &path);

// The length of the file at path; a file that is gone raises.
qint64 fileLength(const QString &path);

// True when an entry that is not a directory exists at path (a link counts by
// what it points to).
bool existsAsNonDirectory(const QString &path);

// True when path is a file this process may open for reading now.
bool isReadableFile(const QString &path);

} // namespace corvane
