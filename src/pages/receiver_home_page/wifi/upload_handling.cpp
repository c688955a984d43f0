#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "pages/receiver_home_page/folder/file_names.h"
#include "pages/receiver_home_page/folder/file_saver.h"
#include "transfer/upload_protocol.h"
#include "transfer/http/upload_server.h"
#include "platform/errors.h"
#include "platform/network_info.h"

namespace corvane {

std::optional<QHostAddress> ReceiverHomePageState::localWifiAddress() const
{
    const QList<InterfaceAddresses> interfaces = networkInfo->ipv4Interfaces();
    for (const InterfaceAddresses &interface : interfaces) {
        for (const QHostAddress &address : interface.ipv4Addresses) {
            if (address.isLoopback() || address.toString().startsWith(QLatin1String("169.254.")))
                continue;
            return address;
        }
    }
    return std::nullopt;
}

QCoro::Task<> ReceiverHomePageState::ensureWifiReceiveServer()
{
    if (wifiServer && wifiUploadUri)
        co_return;
    const std::optional<QHostAddress> address = localWifiAddress();
    if (!address) {
        log(QStringLiteral("고속 수신 대기 불가: Wi-Fi 주소를 찾지 못했습니다."));
        co_return;
    }
    auto server = std::make_unique<UploadServer>(this);
    server->listen();

    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(address->toString());
    uri.setPort(server->port());
    uri.setPath(QString::fromLatin1(kUploadPath));
    wifiToken = newUploadToken();
    wifiServer = server.release();
    wifiUploadUri = uri;
    serveWifiUploads(wifiServer);
    log(QStringLiteral("고속 수신 준비 완료"));
}

QCoro::Task<> ReceiverHomePageState::stopWifiReceiveServer()
{
    const QPointer<UploadServer> server = wifiServer;
    // Cleared first: requests still queued are refused and the handshake
    // record turns standard at once.
    wifiServer = nullptr;
    wifiUploadUri.reset();
    wifiToken.reset();
    if (!server)
        co_return;
    co_await server->close();
    if (server)
        server->deleteLater();
}

QCoro::Task<> ReceiverHomePageState::serveWifiUploads(QPointer<UploadServer> server)
{
    const LifetimeGuard alive = guard();
    std::optional<QString> failure;
    try {
        while (server) {
            std::shared_ptr<UploadRequest> request = co_await server->nextRequest();
            if (!request || !alive)
                co_return;
            handleWifiUpload(std::move(request)); // side by side with the others
        }
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!alive)
        co_return;
    if (failure && server && wifiServer == server)
        log(QStringLiteral("고속 수신 서버 종료: ") + *failure);
}

void ReceiverHomePageState::showUpload(quint64 upload, const QString &name, qint64 total, qint64 received)
{
    // The upload that wrote last is the one shown, whatever was shown before.
    m_shownPeerId.reset();
    m_shownUpload = upload;
    setState([&] {
        incomingFileName = name;
        incomingTransport = QStringLiteral("fast");
        incomingTotalBytes = total;
        incomingReceivedBytes = received;
        skipIncoming = false;
        receiveProgress = total != 0 ? static_cast<double>(received) / static_cast<double>(total) : 0.0;
    });
}

QCoro::Task<> ReceiverHomePageState::handleWifiUpload(std::shared_ptr<UploadRequest> request)
{
    const LifetimeGuard alive = guard();
    const quint64 upload = ++m_uploadCount;
    QString stage = QString::fromUtf8(kStageRequest);
    QString reportedName = QString::fromUtf8(kUnknownFileName);
    std::optional<QString> failure;
    QString cause;
    try {
        const std::optional<QString> token = request->header(QString::fromLatin1(kTokenHeader));
        if (!admitsUpload(request->method(), token, wifiToken)) {
            try {
                co_await request->respond(403, {}, {});
            } catch (const std::exception &) {
                // A refusal is never logged, even one the client did not take.
            }
            co_return;
        }
        const std::optional<QString> encodedName = request->header(QString::fromLatin1(kFileNameB64Header));
        const std::optional<QString> plainName = request->header(QString::fromLatin1(kFileNameHeader));
        const QString requested = requestedFileName(encodedName, plainName);

        stage = QString::fromUtf8(kStageFileName);
        const QString cleaned = sanitizeFileName(requested);
        reportedName = cleaned;

        stage = QString::fromUtf8(kStageSaveFolder);
        const QString folder = co_await ensureSaveFolder();
        if (!alive)
            co_return;
        const qint64 total = std::max<qint64>(request->contentLength().value_or(-1), 0);
        if (mounted())
            showUpload(upload, cleaned, total, 0);

        // The body goes to a temporary file that takes its name (the target
        // rule, collision prefix included) only once complete, so a failed
        // upload leaves nothing behind.
        stage = QString::fromUtf8(kStageSaveFile);
        const auto save = std::make_shared<StreamingSave>(folder, cleaned, *m_platform.clock);
        qint64 received = 0;
        while (true) {
            const std::optional<QByteArray> chunk = co_await request->readChunk();
            if (!alive)
                co_return;
            if (!chunk)
                break;
            save->append(*chunk);
            received += chunk->size();
            if (mounted())
                showUpload(upload, cleaned, total, received);
        }
        // The flush to disk waits off the event loop; the reply says the bytes are on disk.
        const SavedFile saved = co_await commitInBackground(save);
        if (!alive)
            co_return;

        stage = QString::fromUtf8(kStageReply);
        const QString savedName = fileNameFromPath(saved.path);
        co_await request->respond(200, kJsonContentType, uploadSuccessBody(savedName));
        if (!alive)
            co_return;
        const ReceivedFile record{savedName, received, saved.path};
        if (mounted()) {
            setState([&] {
                receiveProgress = 1;
                receivedFiles.prepend(record);
                incomingFileName.reset();
                incomingTransport.clear();
                incomingTotalBytes = 0;
            });
            m_shownUpload.reset();
            Q_EMIT fileReceived(record);
        }
        co_await refreshFolderFiles();
        if (!alive)
            co_return;
        log(QStringLiteral("고속 수신 완료: ") + savedName);
    } catch (const std::exception &error) {
        failure = describeError(error);
        cause = uploadFailureCause(error);
    }
    if (!failure || !alive)
        co_return;
    try {
        co_await request->respond(500, kJsonContentType, uploadFailureBody(stage, reportedName, *failure));
    } catch (const std::exception &) {
        // The client is gone or already has its reply; the log line remains.
    }
    if (!alive)
        co_return;
    // A display left at its last values would look like an upload still under way.
    if (m_shownUpload == upload && mounted())
        resetIncoming();
    // The reply's detail already begins with the failure; the log line says it once.
    log(uploadFailureDetail(stage, reportedName, cause));
}

} // namespace corvane
