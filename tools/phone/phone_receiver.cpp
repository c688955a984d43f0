/*
 * Receives files over two paths and announces each saved one on standard output. Bluetooth writes
 * feed a transfer kept per central from its header packet to its end packet, while HTTP uploads
 * stream straight into a save of their own. serveUploads links the two: once it has set the
 * address and token, reads hand them out, and handleUpload accepts only requests that carry that
 * token. The coroutines are started without being awaited, so each deals with its own exceptions.
 */
#include "phone_receiver.h"

#include "core/bluetooth_config.h"
#include "storage/file_names.h"
#include "storage/file_saver.h"
#include "storage/incoming_transfer.h"
#include "phone_commands.h"
#include "platform/errors.h"
#include "transfer/handshake_record.h"
#include "transfer/http/upload_server.h"
#include "transfer/packets.h"
#include "transfer/upload_protocol.h"
#include "core/compact_json.h"

#include <cstdio>

namespace corvane::phone {

namespace {

// Goes to stderr, which keeps standard output free for the RECEIVED lines.
void warn(const QString &what, const std::exception &error)
{
    std::fprintf(stderr, "corvane-phone receive: %s: %s\n", qPrintable(what), qPrintable(errorText(error)));
}

} // namespace

PhoneReceiver::PhoneReceiver(BlePeripheral &peripheral, QString folder, QObject *parent)
    : QObject(parent)
    , m_peripheral(peripheral)
    , m_folder(std::move(folder))
{
    // The handlers take the request by value, so their coroutine frames own a copy that outlives
    // the signal's argument.
    connect(&peripheral, &BlePeripheral::writeRequested, this, [this](const GattRequest &request) { handleWrite(request); });
    connect(&peripheral, &BlePeripheral::readRequested, this, [this](const GattRequest &request) { handleRead(request); });
    // A central that went away leaves its unfinished file behind: nothing of it stays.
    connect(&peripheral, &BlePeripheral::linkDropped, this, [this](const QString &peerId) { m_incoming.remove(peerId); });
    // So does one whose writes are refused: the rest of its file never comes.
    connect(&peripheral, &BlePeripheral::writesRefused, this, [this](const QString &peerId) { m_incoming.remove(peerId); });
}

// Defined here because destroying m_server needs the complete UploadServer, which the header only
// declares.
PhoneReceiver::~PhoneReceiver() = default;

void PhoneReceiver::serveUploads(const QHostAddress &address)
{
    m_server = std::make_unique<UploadServer>();
    m_server->listen(address);
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(address.toString());
    // listen() is given no port, so the port is read back from the server once it is listening.
    uri.setPort(m_server->port());
    uri.setPath(QString::fromLatin1(kUploadPath));
    m_uploadUri = uri;
    // Set before serve() starts, since every upload is compared with it.
    m_token = newUploadToken();
    serve();
}

// Prints the name without its folder: "/tmp/in/a.txt" with size 5 gives "RECEIVED a.txt 5".
void PhoneReceiver::received(const QString &path, qint64 size)
{
    printLine(QStringLiteral("RECEIVED %1 %2").arg(fileNameFromPath(path)).arg(size));
}

QCoro::Task<> PhoneReceiver::handleWrite(GattRequest request)
{
    // Writes come one at a time: each is handled whole before it is answered.
    const std::optional<Packet> packet = request.characteristic == transferId ? splitPacket(request.value) : std::nullopt;
    // A write to another characteristic yields no packet; it passes through here without effect
    // and is still answered below.
    try {
        if (packet && packet->type == static_cast<quint8>(PacketType::Header)) {
            // A new header drops an unfinished file of the same central.
            m_incoming.remove(request.peerId);
            const HeaderRecord header = parseHeaderRecord(packet->payload);
            // A header without a size counts as size 0. The transfer enters the map only after
            // open() has succeeded, so a header that fails leaves no entry and the data packets
            // after it are ignored. One that does not save is entered too, but its end packet
            // reports no file.
            auto incoming = std::make_shared<IncomingTransfer>(header.name, header.size.value_or(0));
            if (incoming->saves())
                incoming->open(m_folder, m_clock);
            m_incoming.insert(request.peerId, incoming);
        } else if (packet && packet->type == static_cast<quint8>(PacketType::Data)) {
            if (const auto incoming = m_incoming.value(request.peerId))
                incoming->append(packet->payload);
        } else if (packet && packet->type == static_cast<quint8>(PacketType::End)) {
            // Taken out of the map before finish() suspends: a link that drops meanwhile finds
            // nothing to remove, and the local pointer keeps the transfer alive.
            const auto incoming = m_incoming.take(request.peerId);
            if (incoming && incoming->saves()) {
                const SavedFile saved = co_await incoming->finish();
                received(saved.path, saved.size);
            }
        }
    } catch (const std::exception &error) {
        // Drops the broken transfer, so its remaining packets find no entry and are skipped until
        // the next header.
        m_incoming.remove(request.peerId);
        warn(QStringLiteral("packet"), error);
    }
    try {
        co_await m_peripheral.respondToWrite(request.id);
    } catch (const std::exception &error) {
        warn(QStringLiteral("answer"), error);
    }
}

QCoro::Task<> PhoneReceiver::handleRead(GattRequest request)
{
    if (request.characteristic != transferId)
        co_return;
    // The address exists only after serveUploads(); until then the record says Standard and has
    // neither address nor token.
    const TransferMode mode = m_uploadUri ? TransferMode::Fast : TransferMode::Standard;
    const std::optional<QString> token = m_uploadUri ? std::optional<QString>(m_token) : std::nullopt;
    const QByteArray record = compactJson(wifiHandshakeRecord(mode, m_uploadUri, token, "phone-receiver"));
    try {
        co_await m_peripheral.respondToRead(request.id, record);
    } catch (const std::exception &error) {
        warn(QStringLiteral("read"), error);
    }
}

QCoro::Task<> PhoneReceiver::serve()
{
    // The receiver may be destroyed while this waits, so the pointer is checked after each
    // request, before any member is used again.
    const QPointer<PhoneReceiver> self = this;
    try {
        for (;;) {
            std::shared_ptr<UploadRequest> request = co_await m_server->nextRequest();
            if (!self || !request)
                co_return;
            // Not awaited, so a slow upload does not hold back the next request.
            handleUpload(std::move(request));
        }
    } catch (const std::exception &error) {
        warn(QStringLiteral("upload server"), error);
    }
}

QCoro::Task<> PhoneReceiver::handleUpload(std::shared_ptr<UploadRequest> request)
{
    const QPointer<PhoneReceiver> self = this;
    // Stands in for the name if something fails before the headers have been read.
    QString name = QString::fromLatin1(kUnknownFileName);
    std::optional<QString> failure;
    try {
        const std::optional<QString> token = request->header(QString::fromLatin1(kTokenHeader));
        // Both conditions must hold: a GET with the right token also gets 403. Refusal comes
        // before the body is read or a save is begun.
        if (request->method() != QLatin1String("POST") || !token
            || !constantTimeEquals(token->toUtf8(), m_token.toUtf8())) {
            co_await request->respond(403, {}, {});
            co_return;
        }
        name = sanitizeFileName(requestedFileName(request->header(QString::fromLatin1(kFileNameB64Header)),
                                                  request->header(QString::fromLatin1(kFileNameHeader))));
        StreamingSave save(m_folder, name, m_clock);
        while (const std::optional<QByteArray> chunk = co_await request->readChunk())
            save.append(*chunk);
        // Committed before the 200 goes out, so the sender hears of success only for a saved file.
        // The reply takes its name from the saved path, not from the request.
        const SavedFile saved = save.commit();
        co_await request->respond(200, kJsonContentType, uploadSuccessBody(fileNameFromPath(saved.path)));
        if (self)
            received(saved.path, saved.size);
    } catch (const std::exception &error) {
        // A handler cannot contain co_await, so the text is kept and the 500 reply is sent after
        // the block.
        failure = describeError(error);
        warn(QStringLiteral("upload of ") + name, error);
    }
    if (!failure)
        co_return;
    try {
        co_await request->respond(500, kJsonContentType, uploadFailureBody(QString::fromUtf8(kStageSaveFile), name, *failure));
    } catch (const std::exception &) {
        // The sender is gone; the line on stderr remains.
    }
}

} // namespace corvane::phone
