#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// True for macOS metadata: any non-blank piece of name, split at runs of "/"
// and "\", that is ".DS_Store" or "__MACOSX" or begins with "._".
bool isIgnoredSystemFile(const QString &name);

// The sendable files directly inside folder (links followed; metadata files
// and our own write-test and partial-save files left out), sorted by path in UTF-16 code units. A missing
// folder gives an empty list; a listing failure raises FileSystemError.
QStringList scanFolderFileList(const QString &folder);

} // namespace corvane
