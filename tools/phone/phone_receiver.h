#pragma once

#include "platform/ble.h"
#include "platform/clock.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace corvane {
class IncomingTransfer;
class UploadRequest;
class UploadServer;
} // namespace corvane

namespace corvane::phone {

// The phone's side of a send: takes the transfer packets a central writes, one
// file per header, per central, and saves each file into a folder through the
// application's own save path (never overwriting, nothing half-written); with
// fast mode on, it answers a read with its own record and takes uploads on the
// application's upload server. Prints "RECEIVED <name> <size>" per file.
class PhoneReceiver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhoneReceiver)
public:
    PhoneReceiver(BlePeripheral &peripheral, QString folder, QObject *parent = nullptr);
    ~PhoneReceiver() override;

    // Starts the upload server on address; reads then answer with the fast
    // record. Raises PlatformError when it cannot listen.
    void serveUploads(const QHostAddress &address);

private:
    QCoro::Task<> handleWrite(GattRequest request);
    QCoro::Task<> handleRead(GattRequest request);
    QCoro::Task<> serve();
    QCoro::Task<> handleUpload(std::shared_ptr<UploadRequest> request);
    void received(const QString &path, qint64 size);

    BlePeripheral &m_peripheral;
    QString m_folder;
    SystemClock m_clock;
    QHash<QString, std::shared_ptr<IncomingTransfer>> m_incoming; // by central
    std::unique_ptr<UploadServer> m_server;
    std::optional<QUrl> m_uploadUri;
    QString m_token;
};

} // namespace corvane::phone
