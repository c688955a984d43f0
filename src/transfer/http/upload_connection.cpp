#include "transfer/http/upload_connection.h"

#include "transfer/http/upload_request.h"
#include "transfer/http/upload_server.h"

#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <cstring>
#include <limits>

namespace corvane {

namespace http = boost::beast::http;

namespace {

// What one connection holds in memory at most: this much unparsed input and
// one body chunk. The socket is read only when the handler asks for more, so
// a sender faster than the disk is held back by TCP itself.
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

UploadConnection::UploadConnection(QTcpSocket *socket, UploadServer *server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
{
    socket->setParent(this);
    socket->setReadBufferSize(kInputLimit);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        switch (m_phase) {
        case Phase::Header:
            readHeader();
            break;
        case Phase::Request:
            if (m_request)
                m_request->wake();
            break;
        case Phase::Drain:
            drainBody();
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
    startRequest();
}

void UploadConnection::startRequest()
{
    m_parser.emplace();
    // Uploads have no size limit. (Boost 1.74 compares a disabled limit
    // wrongly, so the largest value stands for none.)
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_phase = Phase::Header;
    m_needMore = false;
    m_expectsContinue = false;
    m_continueSent = false;
    readHeader();
}

bool UploadConnection::fetchInput()
{
    const qint64 pending = m_socket->bytesAvailable();
    if (pending <= 0)
        return false;
    const qsizetype kept = available();
    if (m_inputStart > 0 && kept > 0)
        std::memmove(m_input.data(), m_input.constData() + m_inputStart, static_cast<size_t>(kept));
    m_inputStart = 0;
    const qint64 wanted = std::min(pending, kInputLimit);
    m_input.resize(kept + wanted);
    const qint64 got = m_socket->read(m_input.data() + kept, wanted);
    m_input.resize(kept + std::max<qint64>(got, 0));
    return got > 0;
}

void UploadConnection::readHeader()
{
    for (;;) {
        if (available() > 0) {
            boost::system::error_code error;
            m_inputStart += static_cast<qsizetype>(
                m_parser->put(boost::asio::buffer(m_input.constData() + m_inputStart, static_cast<size_t>(available())), error));
            if (m_parser->is_header_done()) {
                beginRequest();
                return;
            }
            if (error && error != http::error::need_more) {
                refuseMalformed(error);
                return;
            }
        }
        if (!fetchInput())
            return; // the rest comes with the next readyRead
    }
}

void UploadConnection::beginRequest()
{
    const auto &message = m_parser->get();
    QList<std::pair<QByteArray, QByteArray>> headers;
    for (const auto &field : message) {
        const auto name = field.name_string();
        const auto value = field.value();
        headers.append({QByteArray(name.data(), static_cast<qsizetype>(name.size())).toLower(),
                        QByteArray(value.data(), static_cast<qsizetype>(value.size()))});
    }
    const auto method = message.method_string();
    std::optional<qint64> contentLength;
    if (const auto length = m_parser->content_length())
        contentLength = static_cast<qint64>(*length);
    m_keepAlive = message.keep_alive();
    m_expectsContinue = !m_parser->is_done()
                        && boost::beast::iequals(message[http::field::expect], boost::beast::string_view("100-continue"));

    std::shared_ptr<UploadRequest> request(new UploadRequest(
        this, QString::fromLatin1(QByteArray(method.data(), static_cast<qsizetype>(method.size()))), std::move(headers),
        contentLength));
    m_request = request.get();
    m_phase = Phase::Request;
    // A refused request goes away at once and so cuts this connection.
    if (m_server)
        m_server->deliver(std::move(request));
}

void UploadConnection::refuseMalformed(const boost::system::error_code &error)
{
    m_phase = Phase::Closing;
    const int status = error == http::error::header_limit ? 431 : 400;
    m_socket->write(statusLine(status) + "content-length: 0\r\nconnection: close\r\n\r\n");
    m_socket->disconnectFromHost();
}

UploadConnection::Pull UploadConnection::pullBody(QByteArray &chunk)
{
    if (m_expectsContinue && !m_continueSent) {
        m_continueSent = true;
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    for (;;) {
        if (m_parser->is_done())
            return Pull::End;
        if (available() == 0 || m_needMore) {
            if (!fetchInput()) {
                if (m_lost || m_socket->state() != QAbstractSocket::ConnectedState)
                    throw m_forced ? serverClosedError()
                                   : PlatformError(socketErrorCode(m_socket->error()), m_socket->errorString());
                return Pull::NeedData;
            }
            m_needMore = false;
        }
        if (m_chunk.size() != kChunkSize)
            m_chunk.resize(kChunkSize);
        auto &body = m_parser->get().body();
        body.data = m_chunk.data();
        body.size = static_cast<size_t>(m_chunk.size());
        boost::system::error_code error;
        m_inputStart += static_cast<qsizetype>(
            m_parser->put(boost::asio::buffer(m_input.constData() + m_inputStart, static_cast<size_t>(available())), error));
        const qsizetype produced = m_chunk.size() - static_cast<qsizetype>(body.size);
        if (error == http::error::need_more)
            m_needMore = true;
        else if (error && error != http::error::need_buffer) {
            m_broken = true;
            throw PlatformError(QStringLiteral("http-bad-body"), QString::fromStdString(error.message()));
        }
        if (produced > 0) {
            m_chunk.truncate(produced);
            chunk = m_chunk;
            return Pull::Chunk;
        }
    }
}

void UploadConnection::sendReply(int status, const QByteArray &contentType, const QByteArray &body)
{
    // A client that waits for "100 Continue" and never got it will not send
    // its body: the connection cannot carry another request.
    m_closeAfterReply = !m_keepAlive || m_broken || (m_expectsContinue && !m_continueSent && !m_parser->is_done());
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
        m_socket->disconnectFromHost();
        return;
    }
    if (!m_parser->is_done()) {
        // Replied before the body was read (a refusal, a failed save): read
        // the rest and drop it, so the next request on this connection parses.
        m_phase = Phase::Drain;
        drainBody();
        return;
    }
    startRequest();
}

void UploadConnection::drainBody()
{
    try {
        QByteArray discarded;
        for (;;) {
            switch (pullBody(discarded)) {
            case Pull::Chunk:
                discarded.clear();
                continue;
            case Pull::End:
                startRequest();
                return;
            case Pull::NeedData:
                return;
            }
        }
    } catch (const std::exception &) {
        m_phase = Phase::Closing;
        m_socket->abort();
    }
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
    m_forced = true;
    m_socket->abort();
    if (!m_lost)
        onDisconnected();
}

void UploadConnection::onDisconnected()
{
    if (m_lost)
        return;
    m_lost = true;
    m_phase = Phase::Closing;
    deleteLater();
    // The request stays attached until this object is destroyed, which
    // detaches it: until then it can still read what is buffered.
    if (m_request) {
        if (m_forced)
            m_request->fail(serverClosedError());
        else
            m_request->wake(); // reads what is still buffered, then fails
    }
}

} // namespace corvane
