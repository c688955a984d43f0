#include "transfer/http/upload_connection.h"

#include "transfer/http/upload_request.h"
#include "transfer/http/upload_server.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaEnum>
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
// A lingering close reads into one buffer shared by every connection, and
// gives the event loop back after this much.
constexpr qint64 kDiscardPiece = 64 * 1024;
constexpr qint64 kDiscardPerTurn = 1024 * 1024;

QByteArray replyHead(int status, const QByteArray &contentType, qsizetype contentLength, bool close)
{
    const boost::beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + QByteArray(reason.data(), static_cast<qsizetype>(reason.size()))
                      + "\r\ndate: "
                      + QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()
                      + "\r\n";
    if (!contentType.isEmpty())
        head += "content-type: " + contentType + "\r\n";
    head += "content-length: " + QByteArray::number(contentLength) + "\r\n";
    if (close)
        head += "connection: close\r\n";
    return head + "\r\n";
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

UploadConnection::UploadConnection(std::unique_ptr<TcpStream> stream, UploadServer *server, const UploadLimits &limits)
    : QObject(server)
    , m_stream(std::move(stream))
    , m_server(server)
    , m_limits(limits)
{
    m_stream->limitSendBuffer(limits.replyBuffer);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &UploadConnection::timedOut);
    connect(m_stream.get(), &TcpStream::readable, this, &UploadConnection::onReadable);
    connect(m_stream.get(), &TcpStream::sent, this, &UploadConnection::onSent);
    connect(m_stream.get(), &TcpStream::failed, this, &UploadConnection::closeNow);
    m_deadline.start(m_limits.head);
    m_stream->watchInput(true);
}

UploadConnection::~UploadConnection()
{
    // Destroyed with its server, without a close of its own first.
    if (UploadRequest *request = std::exchange(m_request, nullptr))
        request->detach(serverClosedError());
}

void UploadConnection::onReadable()
{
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
        // The handler waits for body bytes.
        m_stream->watchInput(false);
        m_deadline.stop();
        if (m_request)
            m_request->wake();
        break;
    case Phase::Lingering:
        discardInput();
        break;
    case Phase::Closed:
        break;
    }
}

void UploadConnection::onSent()
{
    if (m_phase == Phase::Lingering) {
        discardInput(); // closes once the client is done and the reply has gone
        return;
    }
    if (!m_replying || m_phase != Phase::Request)
        return;
    if (m_stream->unsent() > 0) {
        m_deadline.start(m_limits.replyStall); // progress: the limit starts again
        return;
    }
    m_deadline.stop();
    if (m_request)
        m_request->wake();
}

void UploadConnection::startRequest()
{
    m_parser.startRequest();
    m_expectsContinue = false;
    m_continueSent = false;
    m_replying = false;
    if (m_reading) {
        m_reading = false;
        m_parser.shrink();
    }
    m_stream->watchInput(true);
    if (m_parser.buffered() == 0) {
        if (m_stream->inputEnded()) {
            closeNow(); // every request of the client is answered
            return;
        }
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
    const qint64 wanted = m_reading ? kInputLimit : kHeadInputLimit;
    const qint64 got = m_stream->read(m_parser.inputSpace(wanted), wanted);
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
            if (!fetchInput()) {
                // A client that stops sending before a complete head gets no reply.
                if (m_stream->inputEnded() || m_stream->isClosed())
                    closeNow();
                return; // the rest comes with the next readable()
            }
        }
    } catch (const MalformedRequest &error) {
        replyEarly(error.status());
    }
}

void UploadConnection::beginRequest(RequestHead head)
{
    m_deadline.stop();
    m_stream->watchInput(false); // the handler asks for the body, if it wants it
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

void UploadConnection::replyEarly(int status)
{
    m_stream->write(replyHead(status, {}, 0, true));
    lingerThenClose();
}

UploadConnection::Pull UploadConnection::pullBody(QByteArray &chunk)
{
    m_reading = true; // admitted: the body may now come at full speed
    if (m_expectsContinue && !m_continueSent) {
        m_continueSent = true;
        m_stream->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    for (;;) {
        Pull pull = Pull::NeedData;
        try {
            pull = m_parser.pullBody(chunk, kChunkSize);
        } catch (const MalformedRequest &error) {
            // The client hears of it, not the handler: it has no reply to give.
            const PlatformError reason(QStringLiteral("http-bad-body"), QStringLiteral("The request body is malformed"));
            if (UploadRequest *request = std::exchange(m_request, nullptr))
                request->detach(reason);
            replyEarly(error.status());
            throw reason;
        }
        if (pull != Pull::NeedData)
            return pull;
        if (!fetchInput()) {
            if (m_cutReason)
                throw *m_cutReason;
            if (m_stream->failure())
                throw *m_stream->failure();
            if (m_lost || m_stream->isClosed())
                throw connectionClosedError();
            if (m_stream->inputEnded())
                throw PlatformError(QStringLiteral("connection-closed"), QStringLiteral("The client stopped sending before the body ended"));
            m_stream->watchInput(true);
            m_deadline.start(m_limits.bodyStall);
            return Pull::NeedData;
        }
    }
}

void UploadConnection::sendReply(int status, const QByteArray &contentType, const QByteArray &body)
{
    m_deadline.stop();
    m_stream->watchInput(false);
    // A reply before the end of the body (a refusal, a failed save) ends the
    // connection rather than reading on what nobody wants.
    m_closeAfterReply = !m_keepAlive || m_parser.broken() || !m_parser.bodyDone() || m_stream->inputEnded();
    m_replying = true;
    m_stream->write(replyHead(status, contentType, body.size(), m_closeAfterReply) + body);
    if (m_stream->unsent() > 0)
        m_deadline.start(m_limits.replyStall);
}

void UploadConnection::replied()
{
    m_request = nullptr;
    if (m_reading)
        m_idleSince = Clock::now();
    // Go on once the handler has unwound.
    QTimer::singleShot(0, this, [this] { continueAfterReply(); });
}

void UploadConnection::continueAfterReply()
{
    if (m_lost)
        return;
    if (m_closeAfterReply) {
        lingerThenClose();
        return;
    }
    startRequest();
}

void UploadConnection::lingerThenClose()
{
    m_phase = Phase::Lingering;
    m_parser.shrink();
    m_stream->finishSending();
    m_lingerLeft = m_limits.lingerBytes;
    m_deadline.start(m_limits.lingerTime);
    m_stream->watchInput(true);
    discardInput();
}

void UploadConnection::discardInput()
{
    static char sink[kDiscardPiece];
    qint64 thisTurn = 0;
    while (m_lingerLeft > 0 && thisTurn < kDiscardPerTurn) {
        const qint64 got = m_stream->read(sink, std::min<qint64>(kDiscardPiece, m_lingerLeft));
        if (got <= 0) {
            if (m_stream->isClosed() || (m_stream->inputEnded() && m_stream->unsent() == 0))
                closeNow();
            return; // more with the next readable() or sent()
        }
        m_lingerLeft -= got;
        thisTurn += got;
    }
    if (m_lingerLeft <= 0)
        closeNow();
}

void UploadConnection::timedOut()
{
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Lingering:
        closeNow();
        break;
    case Phase::Head:
        cut(PlatformError(QStringLiteral("http-head-timeout"), QStringLiteral("The request head took too long")));
        break;
    case Phase::Request:
        if (m_replying)
            cut(PlatformError(QStringLiteral("http-reply-stalled"),
                              QStringLiteral("The client took no reply bytes for %1 ms").arg(m_limits.replyStall.count())));
        else
            cut(PlatformError(QStringLiteral("http-body-stalled"),
                              QStringLiteral("No body data for %1 ms").arg(m_limits.bodyStall.count())));
        break;
    case Phase::Closed:
        break;
    }
}

void UploadConnection::cut(const PlatformError &reason)
{
    if (m_lost)
        return;
    m_cutReason = reason;
    closeNow();
}

void UploadConnection::evict()
{
    cut(PlatformError(QStringLiteral("http-connection-evicted"), QStringLiteral("Closed to make room for another connection")));
}

void UploadConnection::abandoned(UploadRequest *request)
{
    if (m_request != request)
        return;
    m_request = nullptr;
    closeNow();
}

void UploadConnection::forceClose()
{
    cut(serverClosedError());
}

void UploadConnection::closeNow()
{
    if (m_lost)
        return;
    m_lost = true;
    m_phase = Phase::Closed;
    m_deadline.stop();
    m_stream->close();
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
