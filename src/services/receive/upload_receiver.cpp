/*
 * Receives files uploaded over HTTP. ensureServer() opens the server and starts serve(), a loop
 * that hands each request to its own handle() coroutine, so that uploads overlap. handle() checks
 * the token, streams the body to disk, replies, and reports the outcome to the display, the
 * received list, the folder's files and the log. ensureServer() sets the server, endpoint and
 * token together and stopServer() clears them together, before it waits for the close. Coroutines
 * that go on using members after a wait test a lifetime guard first.
 */
#include "services/receive/upload_receiver.h"

#include "core/log_text.h"
#include "platform/errors.h"
#include "platform/network_info.h"
#include "services/activity_log.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/received_files.h"
#include "storage/file_names.h"
#include "storage/file_saver.h"
#include "transfer/http/upload_server.h"
#include "transfer/upload_protocol.h"

namespace corvane {

UploadReceiver::UploadReceiver(NetworkInfo &network, SaveFolder &saveFolder, IncomingProgress &incoming, ReceivedFiles &received,
                               FolderFiles &folderFiles, ActivityLog &log, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_saveFolder(saveFolder)
    , m_incoming(incoming)
    , m_received(received)
    , m_folderFiles(folderFiles)
    , m_log(log)
    , m_clock(clock)
{
}

UploadReceiver::~UploadReceiver() = default;

// Returns the first IPv4 address, in the order the interfaces are listed, that is neither loopback
// nor link-local (169.254.*, which a host gives itself when it gets no other). Only the address is
// tested here, not the kind of interface.
std::optional<QHostAddress> UploadReceiver::localWifiAddress() const
{
    const QList<InterfaceAddresses> interfaces = m_network.ipv4Interfaces();
    for (const InterfaceAddresses &interface : interfaces) {
        for (const QHostAddress &address : interface.ipv4Addresses) {
            if (address.isLoopback() || address.toString().startsWith(QLatin1String("169.254.")))
                continue;
            return address;
        }
    }
    return std::nullopt;
}

QCoro::Task<> UploadReceiver::ensureServer()
{
    // A running server is kept, so repeated calls leave the token already handed to phones valid.
    if (m_server && m_endpoint)
        co_return;
    const std::optional<QHostAddress> address = localWifiAddress();
    // Having no address is not an exception: the endpoint stays unset and the caller carries on
    // without a server.
    if (!address) {
        m_log.append(logtext::fastReceiveNoAddress());
        co_return;
    }
    auto server = std::make_unique<UploadServer>(this);
    // Must come before port() is read, which is only settled once the server listens. The members
    // are assigned further down, so an exception here would leave them as they were and the
    // unique_ptr would free the server.
    server->listen();
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(address->toString());
    uri.setPort(server->port());
    uri.setPath(QString::fromLatin1(kUploadPath));
    m_token = newUploadToken();
    m_server = server.release();
    m_endpoint = uri;
    // Not awaited: the loop runs on by itself while ensureServer() returns to its caller.
    serve(m_server);
    m_log.append(logtext::fastReceiveReady());
}

QCoro::Task<> UploadReceiver::stopServer()
{
    // A local QPointer, because the member is cleared next and the server may be destroyed while
    // close() is awaited. No member is used after that wait, so no lifetime guard is needed.
    const QPointer<UploadServer> server = m_server;
    // Cleared first: requests still queued are refused and the handshake
    // record turns standard at once.
    m_server = nullptr;
    m_endpoint.reset();
    m_token.reset();
    if (!server)
        co_return;
    co_await server->close();
    if (server)
        server->deleteLater();
}

void UploadReceiver::useToken(const QString &token)
{
    // Without a server the token is ignored; ensureServer() makes a new one when it opens the next
    // server.
    if (m_server)
        m_token = token;
}

QCoro::Task<> UploadReceiver::serve(QPointer<UploadServer> server)
{
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        while (server) {
            std::shared_ptr<UploadRequest> request = co_await server->nextRequest();
            // A null request ends the loop.
            if (!request || !alive)
                co_return;
            handle(std::move(request)); // side by side with the others
        }
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!alive)
        co_return;
    // Logged only if this is still the current server; one that stopServer() has let go is meant
    // to end.
    if (failure && server && m_server == server)
        m_log.append(logtext::fastReceiveServerStopped(*failure));
}

QCoro::Task<> UploadReceiver::handle(std::shared_ptr<UploadRequest> request)
{
    const LifetimeGuard alive = m_lifetime.guard();
    // Tells this upload apart on the display, where two uploads at once may carry the same file
    // name.
    const quint64 upload = ++m_uploadCount;
    // Names the step under way and is moved on as the work proceeds, so that a failure report can
    // say where it broke off.
    QString stage = QString::fromUtf8(kStageRequest);
    QString reportedName = QString::fromUtf8(kUnknownFileName);
    std::optional<QString> failure;
    QString cause;
    TransferEvent event;
    event.direction = TransferDirection::Received;
    event.mode = TransferMode::Fast;
    event.peer = TransferPeer{QString(), request->peerAddress()};
    try {
        const std::optional<QString> token = request->header(QString::fromLatin1(kTokenHeader));
        // A refused request ends inside this block, before it reaches the display or the disk, and
        // without transferFinished().
        if (!admitsUpload(request->method(), token, m_token)) {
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
        const QString folder = co_await m_saveFolder.ensure();
        if (!alive)
            co_return;
        // A missing length becomes -1 and then 0, as does a negative one; the display takes 0 as
        // unknown and keeps its progress at 0.
        const qint64 total = std::max<qint64>(request->contentLength().value_or(-1), 0);
        m_incoming.showUpload(upload, cleaned, total, 0);
        // The body goes to a temporary file that takes its name (the target
        // rule, collision prefix included) only once complete, so a failed
        // upload leaves nothing behind.
        stage = QString::fromUtf8(kStageSaveFile);
        const auto save = std::make_shared<StreamingSave>(folder, cleaned, m_clock);
        qint64 received = 0;
        while (true) {
            const std::optional<QByteArray> chunk = co_await request->readChunk();
            if (!alive)
                co_return;
            if (!chunk)
                break;
            save->append(*chunk);
            // Counts the bytes that really came, whatever length was announced: chunks of 4096 and
            // 1000 bytes give 5096. The event, the display and the received list all use this
            // count.
            received += chunk->size();
            event.size = received;
            m_incoming.showUpload(upload, cleaned, total, received);
        }
        // The flush to disk waits off the event loop; the reply says the bytes are on disk.
        const SavedFile saved = co_await commitInBackground(save);
        if (!alive)
            co_return;
        stage = QString::fromUtf8(kStageReply);
        // Taken from the final path, because a collision may have given the file a name other than
        // the cleaned one.
        const QString savedName = fileNameFromPath(saved.path);
        co_await request->respond(200, kJsonContentType, uploadSuccessBody(savedName));
        if (!alive)
            co_return;
        m_incoming.finish();
        m_received.add(ReceivedFile{savedName, received, saved.path});
        event.fileName = savedName;
        event.savedPath = saved.path;
        Q_EMIT transferFinished(event);
        co_await m_folderFiles.add(saved.path);
        if (!alive)
            co_return;
        m_log.append(logtext::fastReceiveFinished(savedName));
    } catch (const std::exception &error) {
        // Both texts are taken while the exception is at hand; the reply has to wait until after
        // the handler, where co_await is allowed again.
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
    m_incoming.clearIfShowingUpload(upload);
    // The reply's detail already begins with the failure; the log line says it once.
    m_log.append(uploadFailureDetail(stage, reportedName, cause));
    // The event keeps the size reached before the failure, so a listener can see how much had
    // arrived.
    event.fileName = reportedName;
    event.result = TransferResult::Failed;
    event.failure = TransferFailure{FailureCause::UploadFailed, *failure};
    Q_EMIT transferFinished(event);
}

} // namespace corvane
