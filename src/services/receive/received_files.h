#pragma once

#include "core/received_file.h"

#include <QList>
#include <QObject>

namespace corvane {

// The files received in this run, newest first, by either transport.
class ReceivedFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceivedFiles)
public:
    explicit ReceivedFiles(QObject *parent = nullptr);

    const QList<ReceivedFile> &recent() const { return m_recent; }
    // A file has been saved: it goes to the front.
    void add(const ReceivedFile &file);

Q_SIGNALS:
    void changed();
    // After add(): for the desktop's notification.
    void fileReceived(const corvane::ReceivedFile &file);

private:
    QList<ReceivedFile> m_recent;
};

} // namespace corvane
