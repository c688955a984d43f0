#pragma once

#include "transfer/fallback_name.h"

#include <QString>

#include <array>

namespace corvane {

// Hidden files of our own in the save folder start with one of these: the
// folder list never shows them, the stale-partial sweep deletes them, and no
// received name may take them.
inline constexpr auto kWriteTestFilePrefix = ".corvane-write-test-";
inline constexpr auto kPartialFilePrefix = ".corvane-partial-";
inline constexpr std::array kReservedFileNamePrefixes{kWriteTestFilePrefix, kPartialFilePrefix};

// The announced name made safe for the save folder: the nine characters
// \ / : * ? " < > | become "_", runs of white space one space, the other
// control characters (NUL to U+001F, DEL) and the bidirectional overrides and
// isolates (U+202A-U+202E, U+2066-U+2069) "_", ends trimmed. Empty, "." and
// ".." become "received.bin", and a name that starts with a reserved prefix
// gets "_" in front. A name longer than 241 bytes of UTF-8 is cut at a
// character boundary, its extension kept, so that it saves with the collision
// prefix in front too. Never empty.
QString sanitizeFileName(const QString &name);

// The name a file takes when its cleaned name is taken: the collision
// prefix ("<ms since epoch>-") followed by the name.
QString collisionName(qint64 millisecondsSinceEpoch, const QString &cleanedName);

// The last segment of path, "\" counting as "/"; never empty.
QString fileNameFromPath(const QString &path);

// True for the names of our own temporary files (write tests, partial saves):
// those that start with a reserved prefix.
bool isOwnTemporaryFileName(const QString &name);

} // namespace corvane
