#pragma once

#include "storage/file_saver.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace corvane {

class Clock;

// One file arriving as packets from one phone: announced by a header (or by
// data without one), streamed into a folder from the start, and saved under
// its free name at the end packet. Its bytes never meet another transfer's.
// Destroyed before finish(), it leaves nothing on disk.
class IncomingTransfer final
{
public:
    // name and announcedSize as the header gave them: none without a header
    // (the file is then saved as "received.bin"), 0 when no size came.
    IncomingTransfer(std::optional<QString> name, qint64 announcedSize);
    ~IncomingTransfer();
    IncomingTransfer(const IncomingTransfer &) = delete;
    IncomingTransfer &operator=(const IncomingTransfer &) = delete;

    const std::optional<QString> &name() const { return m_name; }
    qint64 announcedSize() const { return m_announcedSize; }
    // The announced name cleaned for the folder (before any collision prefix).
    QString cleanedName() const;
    // macOS metadata: its bytes are dropped and nothing is saved.
    bool skipped() const { return m_skipped; }
    // Dropped on purpose (a stop of receiving): from now on as if skipped.
    bool discarded() const { return m_discarded; }
    // Whether finish() has something to save or a failure to raise.
    bool saves() const { return !m_skipped && !m_discarded; }
    qint64 receivedBytes() const { return m_received; }
    // Bytes received / announced size; 0 when no size was announced.
    double progress() const;

    // Starts the save in folder; with alwaysPrefix the collision prefix is
    // put in front even of a free name. Raises FileSystemError, also at once
    // when a folder holds the plain name (the save could never end there).
    void open(const QString &folder, const Clock &clock, bool alwaysPrefix = false);
    // The save failed for good: what was written goes, finish() raises error.
    void fail(std::exception_ptr error);
    void discard();

    // Counts the bytes and writes them into the open save; a write failure
    // fails the transfer. Skipped and discarded transfers only count.
    void append(const QByteArray &bytes);
    // Flushes the file and gives it its name, off the event loop. Raises the
    // failure of the transfer, or FileSystemError.
    QCoro::Task<SavedFile> finish();

private:
    std::optional<QString> m_name;
    qint64 m_announcedSize = 0;
    bool m_skipped = false;
    bool m_discarded = false;
    qint64 m_received = 0;
    std::shared_ptr<StreamingSave> m_save;
    std::exception_ptr m_failure;
};

} // namespace corvane
