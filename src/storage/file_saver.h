#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace corvane {

class Clock;

// The one way a received file is written into a folder.
//
// The bytes go to a hidden temporary file in the target folder (a name the
// folder list never shows); only when it is complete and flushed does it take
// its final name, claimed without ever replacing anything: the cleaned name
// when free, else the collision prefix ("<ms since epoch>-") + the name, with
// the milliseconds stepped until a free name is found. A directory holding
// the plain name does not make it "taken": the save then fails, unprefixed.
// On any failure the temporary file is removed and FileSystemError is raised.
// The writeback to disk starts while the bytes stream in, so that the flush
// before the rename finds little left to write.
struct SavedFile
{
    QString path; // the path actually written
    qint64 size = 0;
};

// Writes bytes whole. With alwaysPrefix the prefixed name is used even when
// the plain name is free (the temporary-folder fallback).
SavedFile saveFile(const QString &folder, const QString &cleanedName, const QByteArray &bytes, const Clock &clock,
                   bool alwaysPrefix = false);

// A save streamed in chunks; destroying it before commit() removes what was
// written so far.
class StreamingSave final
{
public:
    // Opens the temporary file in folder. Raises FileSystemError. With
    // alwaysPrefix the name is prefixed even when the plain name is free.
    StreamingSave(QString folder, QString cleanedName, const Clock &clock, bool alwaysPrefix = false);
    ~StreamingSave();
    StreamingSave(const StreamingSave &) = delete;
    StreamingSave &operator=(const StreamingSave &) = delete;

    void append(const QByteArray &chunk); // raises FileSystemError
    qint64 written() const;
    // Flushes, closes and claims the final name. Raises FileSystemError.
    SavedFile commit();
    // The same, with the collision prefix's time already read.
    SavedFile commit(qint64 collisionMilliseconds);
    // Removes the temporary file; nothing stays behind.
    void abort();

private:
    struct Private;
    std::unique_ptr<Private> d;
    friend QCoro::Task<SavedFile> commitInBackground(std::shared_ptr<StreamingSave> save);
};

// Removes what saves cut off by a crash or a kill left behind: regular files
// directly in folder named exactly like our temporary files (the partial
// prefix and hexadecimal digits), last written more than maxAge ago. Nothing
// else is touched, links are not followed; failures are ignored.
void removeStalePartialSaves(const QString &folder, std::chrono::seconds maxAge);

// commit() on a thread of Qt's pool, so that the wait for the disk does not
// hold up the event loop; save is not touched elsewhere until it ends (the
// job keeps it alive if the waiting coroutine goes away).
QCoro::Task<SavedFile> commitInBackground(std::shared_ptr<StreamingSave> save);

} // namespace corvane
