#pragma once

#include "transfer/fallback_name.h"

#include <QString>

namespace corvane {

// Hidden files of our own in the save folder; the folder list never shows them.
inline constexpr auto kWriteTestFilePrefix = ".corvane-write-test-";
inline constexpr auto kPartialFilePrefix = ".corvane-partial-";

// The announced name made safe for the save folder: the nine characters
// \ / : * ? " < > | become "_", runs of white space one space, ends trimmed;
// never empty.
QString sanitizeFileName(const QString &name);

// The last segment of path, "\" counting as "/"; never empty.
QString fileNameFromPath(const QString &path);

// True for the names of our own temporary files (write tests, partial saves).
bool isOwnTemporaryFileName(const QString &name);

} // namespace corvane
