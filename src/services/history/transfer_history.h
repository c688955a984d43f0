#pragma once

#include "core/received_file.h"
#include "core/transfer_event.h"
#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

namespace corvane {

class Environment;

// Every finished transfer, newest first, kept in a JSON Lines file that
// survives a restart: one line per transfer, appended; the newest
// kKeptEntries are kept.
//
// The file is touched only on a writer thread of its own, one job after
// another in the order they were asked for, so the GUI thread never waits for
// the disk and a rewrite never races an append. Destruction waits for the
// jobs already queued.
class TransferHistory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferHistory)
public:
    static constexpr qsizetype kKeptEntries = 1000;
    // Lines beyond the cap before the file is rewritten: appends stay cheap.
    static constexpr qsizetype kSlackLines = 500;

    explicit TransferHistory(QString filePath, QObject *parent = nullptr);
    ~TransferHistory() override;

    // Where the history of this user lives: the application's data folder
    // ($XDG_DATA_HOME, else ~/.local/share, then "Corvane/Corvane Receiver").
    static QString defaultFilePath(const Environment &environment);

    const QString &filePath() const { return m_filePath; }
    // Newest first, at most kKeptEntries.
    const QList<TransferEvent> &entries() const { return m_entries; }
    // The newest received files that were saved, newest first.
    QList<ReceivedFile> receivedFiles(qsizetype count) const;

    // Reads the file once: lines that cannot be read are skipped, the rest
    // go after what was recorded meanwhile. Never raises.
    QCoro::Task<> load();
    void record(const TransferEvent &event);
    // Forgets every entry and empties the file.
    void clear();
    // Completes once every write asked for so far has been done.
    QCoro::Task<> written();

Q_SIGNALS:
    void changed();
    void loaded();

private:
    void rewriteIfFarOverCap();

    const QString m_filePath;
    QList<TransferEvent> m_entries;
    qsizetype m_linesInFile = 0;
    QThreadPool m_writer;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
