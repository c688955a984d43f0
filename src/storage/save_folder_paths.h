#pragma once

#include <QString>

#include <chrono>

namespace corvane {

class Environment;

// A partial file untouched this long belongs to a save that will never end;
// a save folder is swept of such files at most this often.
inline constexpr std::chrono::hours kPartialSaveMaximumAge(1);

// $HOME/Documents/Corvane (USERPROFILE when HOME is missing), or Corvane in
// the working directory when neither is set.
QString defaultSaveFolderPath(const Environment &environment);

// Corvane in the system's temporary folder: where files go while the wanted
// folder cannot be written. Raises FileSystemError when the system names no
// usable temporary folder.
QString temporarySaveFolderPath(const Environment &environment);

// Creates folder and proves it writable with a write-test file of our own,
// named by writeTestMicroseconds (the clock's time, told apart from others);
// with sweep also removes stale partial saves from it. Blocks on the disk; may
// run on any thread. Raises FileSystemError.
void prepareSaveFolderOnDisk(const QString &folder, qint64 writeTestMicroseconds, bool sweep);

} // namespace corvane
