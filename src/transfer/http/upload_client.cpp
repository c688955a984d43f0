#include "transfer/http/upload_client.h"

#include "platform/errors.h"
#include "transfer/http/upload_connection.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>

namespace corvane {

namespace http = boost::beast::http;

namespace {

// A phone's reply is a short JSON text; more than this is not a reply.
constexpr std::uint64_t kResponseBodyLimit = 1024 * 1024;

// A header field name: visible characters without separators (RFC 9110 token).
bool isToken(const QByteArray &name)
{
    static const QByteArray separators("()<>@,;:\\\"/[]?={}");
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > 0x20 && c < 0x7f && !separators.contains(c);
    });
}

// A value that stays one header: no line breaks or other controls but the tab.
bool isFieldValue(const QByteArray &value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

QByteArray requestHead(const QUrl &uri, const QList<std::pair<QByteArray, QByteArray>> &headers, qint64 length)
{
    QByteArray host = uri.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']'; // an IPv6 address
    if (uri.port() != -1)
        host += ':' + QByteArray::number(uri.port());
    QByteArray target = uri.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";

    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host
                      + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &[name, value] : headers) {
        if (!isToken(name) || !isFieldValue(value))
            throw PlatformError(QStringLiteral("http-bad-header"),
                                QStringLiteral("The header %1 cannot be sent").arg(QString::fromLatin1(name.toPercentEncoding())));
        head += name + ": " + value + "\r\n";
    }
    // One upload per connection.
    return head + "Connection: close\r\n\r\n";
}

} // namespace

UploadClient::UploadClient(QObject *owner, QUrl uri, QList<std::pair<QByteArray, QByteArray>> headers, QString path,
                           qint64 length, std::chrono::milliseconds responseLimit)
    : m_file(std::move(path))
    , m_remaining(length)
    , m_waiter(PlatformError(QStringLiteral("upload-closed"), QStringLiteral("The upload was closed")))
{
    const bool secure = uri.scheme() == QLatin1String("https");
    if (!secure && uri.scheme() != QLatin1String("http"))
        throw PlatformError(QStringLiteral("upload-unsupported-scheme"), QStringLiteral("Cannot upload to ") + uri.toDisplayString());
    if (uri.host().isEmpty())
        throw PlatformError(QStringLiteral("upload-no-host"), QStringLiteral("No host to upload to: ") + uri.toDisplayString());
    m_head = requestHead(uri, headers, length);

    m_parser.emplace();
    m_parser->body_limit(kResponseBodyLimit);

    m_responseLimit.setSingleShot(true);
    m_responseLimit.setInterval(responseLimit);
    connect(&m_responseLimit, &QTimer::timeout, this, [this, responseLimit] {
        fail(std::make_exception_ptr(TimeoutError(QStringLiteral("the upload's response"), static_cast<int>(responseLimit.count()))));
    });
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { m_waiter.abandon(); });

    m_socket = secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    m_socket->setProxy(QNetworkProxy::NoProxy); // a phone on the local network
    connect(m_socket.get(), &QAbstractSocket::bytesWritten, this, &UploadClient::sendMore);
    connect(m_socket.get(), &QAbstractSocket::readyRead, this, [this] { readResponse(false); });
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, &UploadClient::onSocketError);
    connect(m_socket.get(), &QAbstractSocket::disconnected, this, [this] {
        readResponse(true);
        if (!m_finished)
            fail(std::make_exception_ptr(connectionClosedError()));
    });
    const auto port = static_cast<quint16>(uri.port(secure ? 443 : 80));
    if (secure) {
        auto *tls = static_cast<QSslSocket *>(m_socket.get());
        connect(tls, &QSslSocket::encrypted, this, &UploadClient::onConnected);
        tls->connectToHostEncrypted(uri.host(), port);
    } else {
        connect(m_socket.get(), &QAbstractSocket::connected, this, &UploadClient::onConnected);
        m_socket->connectToHost(uri.host(), port);
    }
}

UploadClient::~UploadClient()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void UploadClient::onConnected()
{
    if (m_finished)
        return;
    m_connected = true;
    // The head goes out together with the first block.
    m_socket->write(std::exchange(m_head, {}));
    sendMore();
    wakeLater();
}

void UploadClient::sendMore()
{
    if (m_finished || !m_connected)
        return;
    // At most one block waits in the socket while the next is read.
    while (m_remaining > 0 && m_socket->bytesToWrite() < kBlockSize) {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) {
            fail(std::make_exception_ptr(FileSystemError(QStringLiteral("Cannot open file: ") + m_file.errorString(), m_file.fileName())));
            return;
        }
        const QByteArray block = m_file.read(std::min(m_remaining, kBlockSize));
        if (block.isEmpty()) {
            fail(std::make_exception_ptr(FileSystemError(m_file.error() != QFileDevice::NoError
                                                             ? QStringLiteral("Cannot read file: ") + m_file.errorString()
                                                             : QStringLiteral("The file ended before its announced length"),
                                                         m_file.fileName())));
            return;
        }
        m_remaining -= block.size();
        m_socket->write(block);
        Q_EMIT blockHanded(block.size());
        if (m_finished)
            return; // cancelled from the signal
    }
    if (m_remaining == 0 && !m_responseLimit.isActive()) {
        // The whole request is handed over (for an empty file, its head alone).
        m_file.close();
        m_responseLimit.start();
    }
}

void UploadClient::readResponse(bool atEnd)
{
    if (m_finished)
        return;
    m_input += m_socket->readAll();
    for (;;) {
        boost::system::error_code error;
        size_t used = 0;
        if (!m_input.isEmpty()) {
            used = m_parser->put(boost::asio::buffer(m_input.constData(), static_cast<size_t>(m_input.size())), error);
            m_input.remove(0, static_cast<qsizetype>(used));
        }
        if (!error && m_parser->is_done()) {
            const unsigned status = m_parser->get().result_int();
            if (status >= 100 && status < 200) {
                // An interim response ("100 Continue"): the final one follows.
                m_parser.emplace();
                m_parser->body_limit(kResponseBodyLimit);
                continue;
            }
            break;
        }
        if (error == http::error::need_more || (!error && (m_input.isEmpty() || used == 0)))
            break;
        if (error) {
            fail(std::make_exception_ptr(PlatformError(QStringLiteral("http-bad-response"), QString::fromStdString(error.message()))));
            return;
        }
    }
    if (atEnd && !m_parser->is_done() && m_parser->is_header_done()) {
        // A body without length ends with the connection.
        boost::system::error_code error;
        m_parser->put_eof(error);
    }
    if (!m_parser->is_done())
        return;
    const std::string &body = m_parser->get().body();
    m_response = Response{static_cast<int>(m_parser->get().result_int()), QByteArray(body.data(), static_cast<qsizetype>(body.size()))};
    finish();
}

void UploadClient::onSocketError()
{
    if (m_finished)
        return;
    // A reply sent before the server closed (a refusal) still counts.
    readResponse(true);
    if (!m_finished)
        fail(std::make_exception_ptr(PlatformError(socketErrorCode(m_socket->error()), m_socket->errorString())));
}

void UploadClient::fail(std::exception_ptr error)
{
    if (m_finished)
        return;
    m_failure = error;
    finish();
}

void UploadClient::finish()
{
    m_finished = true;
    m_responseLimit.stop();
    m_file.close();
    m_socket->disconnect(this);
    // Not from inside the socket's own signal.
    QMetaObject::invokeMethod(m_socket.get(), &QAbstractSocket::abort, Qt::QueuedConnection);
    wakeLater();
}

void UploadClient::cancel()
{
    fail(std::make_exception_ptr(CancelledError(QStringLiteral("The upload"))));
}

void UploadClient::wakeLater()
{
    QMetaObject::invokeMethod(this, [this] { m_waiter.wake(); }, Qt::QueuedConnection);
}

QCoro::Task<> UploadClient::connected()
{
    while (!m_connected) {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_finished)
            co_return;
        co_await m_waiter.wait();
    }
}

QCoro::Task<UploadClient::Response> UploadClient::response()
{
    while (!m_finished)
        co_await m_waiter.wait();
    if (m_failure)
        std::rethrow_exception(m_failure);
    co_return *m_response;
}

} // namespace corvane
