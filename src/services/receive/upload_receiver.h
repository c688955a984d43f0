#pragma once

#include "core/transfer_event.h"
#include "platform/lifetime.h"

#include "transfer/http/upload_server.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

class ActivityLog;
class Clock;
class FolderFiles;
class IncomingProgress;
class NetworkInfo;
class ReceivedFiles;
class SaveFolder;

// Fast receiving: the upload server on this machine's first usable IPv4
// address, its token, and every upload from a phone into the save folder.
class UploadReceiver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadReceiver)
public:
    UploadReceiver(NetworkInfo &network, SaveFolder &saveFolder, IncomingProgress &incoming, ReceivedFiles &received,
                   FolderFiles &folderFiles, ActivityLog &log, const Clock &clock, QObject *parent = nullptr);
    ~UploadReceiver() override;

    // The endpoint and token the handshake record hands out; none while no
    // server runs.
    const std::optional<QUrl> &endpoint() const { return m_endpoint; }
    const std::optional<QString> &token() const { return m_token; }
    UploadServer *server() const { return m_server; }

    // The first address of the listed interfaces that is neither loopback nor link-local.
    std::optional<QHostAddress> localWifiAddress() const;
    // Starts the server unless it runs. Without a usable address it logs and
    // starts nothing; a bind failure raises.
    QCoro::Task<> ensureServer();
    // Stops the server: queued requests are refused at once, uploads under way cut off.
    QCoro::Task<> stopServer();
    // The running server takes token from now on, for a caller that hands
    // the token out itself.
    void useToken(const QString &token);

Q_SIGNALS:
    // An admitted upload has ended: saved or failed.
    void transferFinished(const corvane::TransferEvent &event);

private:
    QCoro::Task<> serve(QPointer<UploadServer> server);
    QCoro::Task<> handle(std::shared_ptr<UploadRequest> request);

    NetworkInfo &m_network;
    SaveFolder &m_saveFolder;
    IncomingProgress &m_incoming;
    ReceivedFiles &m_received;
    FolderFiles &m_folderFiles;
    ActivityLog &m_log;
    const Clock &m_clock;
    QPointer<UploadServer> m_server;
    std::optional<QUrl> m_endpoint;
    std::optional<QString> m_token;
    // Numbers the uploads, so that the display is cleared only by its own.
    quint64 m_uploadCount = 0;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
