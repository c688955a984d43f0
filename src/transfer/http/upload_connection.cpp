#include "transfer/http/upload_connection.h"

#include "transfer/http/upload_request.h"
#include "transfer/http/upload_server.h"

#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

namespace corvane {

namespace http = boost::beast::http;

namespace {

// Until a handler reads a body, a connection holds little more than a request
// head (the parser allows 8 KiB). Then it holds at most this much unparsed
// input and one body chunk; the socket is read only when the handler asks for
// more, so a sender faster than the disk is held back by TCP itself.
constexpr qint64 kHeadInputLimit = 16 * 1024;
constexpr qint64 kInputLimit = 256 * 1024;
constexpr qsizetype kChunkSize = 256 * 1024;

QByteArray statusLine(int status)
{
    const boost::beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + QByteArray(reason.data(), static_cast<qsizetype>(reason.size()))
           + "\r\n";
}

} // namespace

QString socketErrorCode(QAbstractSocket::SocketError error)
{
    const char *key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return QString::fromLatin1(key ? key : "UnknownSocketError");
}

PlatformError serverClosedError()
{
    return PlatformError(QStringLiteral("upload-server-closed"), QStringLiteral("The upload server was stopped"));
}

PlatformError connectionClosedError()
{
    return PlatformError(QStringLiteral("connection-closed"), QStringLiteral("The connection is closed"));
}

UploadConnection::~UploadConnection()
{
    // Destroyed with its server, without a disconnect of its own first.
    if (UploadRequest *request = std::exchange(m_request, nullptr))
        request->detach(serverClosedError());
}

UploadConnection::UploadConnection(QTcpSocket *socket, UploadServer *server, const UploadLimits &limits)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
    , m_limits(limits)
{
    socket->setParent(this);
    socket->setReadBufferSize(kHeadInputLimit);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &UploadConnection::timedOut);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        switch (m_phase) {
        case Phase::Idle:
            m_phase = Phase::Head;
            m_deadline.start(m_limits.head);
            readHead();
            break;
        case Phase::Head:
            readHead();
            break;
        case Phase::Request:
            m_deadline.stop();
            if (m_request)
                m_request->wake();
            break;
        case Phase::Closing:
            break;
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_request && m_socket->bytesToWrite() == 0)
            m_request->wake();
    });
    connect(socket, &QTcpSocket::disconnected, this, &UploadConnection::onDisconnected);
    m_deadline.start(m_limits.head);
    readHead();
}

void UploadConnection::startRequest()
{
    m_parser.startRequest();
    m_expectsContinue = false;
    m_continueSent = false;
    if (m_reading) {
        m_reading = false;
        m_parser.shrink();
        m_socket->setReadBufferSize(kHeadInputLimit);
    }
    if (m_parser.buffered() == 0 && m_socket->bytesAvailable() == 0) {
        m_phase = Phase::Idle;
        m_deadline.start(m_limits.idle);
        return;
    }
    m_phase = Phase::Head;
    m_deadline.start(m_limits.head);
    readHead();
}

bool UploadConnection::fetchInput()
{
    const qint64 pending = m_socket->bytesAvailable();
    if (pending <= 0)
        return false;
    const qint64 wanted = std::min(pending, m_reading ? kInputLimit : kHeadInputLimit);
    const qint64 got = m_socket->read(m_parser.inputSpace(wanted), wanted);
    m_parser.commitInput(got);
    return got > 0;
}

void UploadConnection::readHead()
{
    try {
        for (;;) {
            if (std::optional<RequestHead> head = m_parser.parseHead()) {
                beginRequest(std::move(*head));
                return;
            }
            if (!fetchInput())
                return; // the rest comes with the next readyRead
        }
    } catch (const MalformedRequest &error) {
        refuseMalformed(error.status());
    }
}

void UploadConnection::beginRequest(RequestHead head)
{
    m_deadline.stop();
    m_keepAlive = head.keepAlive;
    m_expectsContinue = head.expectsContinue;
    std::shared_ptr<UploadRequest> request(
        new UploadRequest(this, std::move(head.method), std::move(head.headers), head.contentLength));
    m_request = request.get();
    m_phase = Phase::Request;
    // A refused request goes away at once and so cuts this connection.
    if (m_server)
        m_server->deliver(std::move(request));
}

void UploadConnection::refuseMalformed(int status)
{
    m_phase = Phase::Closing;
    m_deadline.stop();
    m_socket->write(statusLine(status) + "content-length: 0\r\nconnection: close\r\n\r\n");
    m_socket->disconnectFromHost();
}

UploadConnection::Pull UploadConnection::pullBody(QByteArray &chunk)
{
    if (!m_reading) {
        // Admitted: the body may now come at full speed.
        m_reading = true;
        m_socket->setReadBufferSize(kInputLimit);
    }
    if (m_expectsContinue && !m_continueSent) {
        m_continueSent = true;
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    for (;;) {
        const Pull pull = m_parser.pullBody(chunk, kChunkSize);
        if (pull != Pull::NeedData)
            return pull;
        if (!fetchInput()) {
            if (m_lost || m_socket->state() != QAbstractSocket::ConnectedState)
                throw m_cutReason ? *m_cutReason : PlatformError(socketErrorCode(m_socket->error()), m_socket->errorString());
            m_deadline.start(m_limits.bodyStall);
            return Pull::NeedData;
        }
    }
}

void UploadConnection::sendReply(int status, const QByteArray &contentType, const QByteArray &body)
{
    m_deadline.stop();
    // A reply before the end of the body (a refusal, a failed save) ends the
    // connection rather than reading on what nobody wants.
    m_closeAfterReply = !m_keepAlive || m_parser.broken() || !m_parser.bodyDone();
    QByteArray reply = statusLine(status);
    if (!contentType.isEmpty())
        reply += "content-type: " + contentType + "\r\n";
    reply += "content-length: " + QByteArray::number(body.size()) + "\r\n";
    if (m_closeAfterReply)
        reply += "connection: close\r\n";
    reply += "\r\n" + body;
    m_socket->write(reply);
}

void UploadConnection::replied()
{
    m_request = nullptr;
    // Go on once the handler has unwound.
    QTimer::singleShot(0, this, [this] { continueAfterReply(); });
}

void UploadConnection::continueAfterReply()
{
    if (m_lost)
        return;
    if (m_closeAfterReply) {
        m_phase = Phase::Closing;
        m_parser.shrink();
        m_socket->disconnectFromHost();
        return;
    }
    startRequest();
}

void UploadConnection::timedOut()
{
    switch (m_phase) {
    case Phase::Idle:
        m_phase = Phase::Closing;
        m_socket->disconnectFromHost();
        break;
    case Phase::Head:
        cut(PlatformError(QStringLiteral("http-head-timeout"), QStringLiteral("The request head took too long")));
        break;
    case Phase::Request:
        cut(PlatformError(QStringLiteral("http-body-stalled"),
                          QStringLiteral("No body data for %1 ms").arg(m_limits.bodyStall.count())));
        break;
    case Phase::Closing:
        break;
    }
}

void UploadConnection::cut(const PlatformError &reason)
{
    m_cutReason = reason;
    m_phase = Phase::Closing;
    m_socket->abort();
    if (!m_lost)
        onDisconnected();
}

void UploadConnection::abandoned(UploadRequest *request)
{
    if (m_request != request)
        return;
    m_request = nullptr;
    m_phase = Phase::Closing;
    m_socket->abort();
}

void UploadConnection::forceClose()
{
    cut(serverClosedError());
}

void UploadConnection::onDisconnected()
{
    if (m_lost)
        return;
    m_lost = true;
    m_phase = Phase::Closing;
    m_deadline.stop();
    deleteLater();
    // The request stays attached until this object is destroyed, which
    // detaches it: until then it can still read what is buffered.
    if (m_request) {
        if (m_cutReason)
            m_request->fail(*m_cutReason);
        else
            m_request->wake(); // reads what is still buffered, then fails
    }
}

} // namespace corvane
