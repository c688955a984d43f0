#pragma once

#include "core/received_file.h"

#include <QList>
#include <QObject>

namespace corvane {

// The files received, newest first, by either transport: those of this run,
// then the newest ones of earlier runs, as the history had them.
class ReceivedFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceivedFiles)
public:
    explicit ReceivedFiles(QObject *parent = nullptr);

    const QList<ReceivedFile> &recent() const { return m_recent; }
    // A file has been saved: it goes to the front.
    void add(const ReceivedFile &file);
    // Files of earlier runs, newest first: they go after those of this run.
    void addOlder(const QList<ReceivedFile> &files);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<ReceivedFile> m_recent;
};

} // namespace corvane
