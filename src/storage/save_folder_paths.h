#pragma once

#include <QString>

namespace corvane {

class Clock;
class Environment;

// $HOME/Documents/Corvane (USERPROFILE when HOME is missing), or Corvane in
// the working directory when neither is set.
QString defaultSaveFolderPath(const Environment &environment);

// Corvane in the system's temporary folder: where files go while the wanted
// folder cannot be written. Raises FileSystemError when the system names no
// usable temporary folder.
QString temporarySaveFolderPath(const Environment &environment);

// Creates folder, proves it writable with a write-test file of our own, and
// sweeps stale partial saves out of it. Raises FileSystemError.
void prepareSaveFolderOnDisk(const QString &folder, const Clock &clock);

} // namespace corvane
