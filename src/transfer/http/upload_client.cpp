#include "transfer/http/upload_client.h"

#include "platform/errors.h"

#include <QFile>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>
#include <functional>

namespace corvane {

// The body of an upload: the file, read one block at a time when the HTTP
// client has taken the previous one, and never more than the announced length.
class UploadBody final : public QIODevice
{
public:
    using BlockRead = std::function<void(qint64 length, bool last)>;
    using Failed = std::function<void(const FileSystemError &error)>;

    UploadBody(QString path, qint64 length, BlockRead blockRead, Failed failed)
        : m_file(std::move(path))
        , m_remaining(length)
        , m_blockRead(std::move(blockRead))
        , m_failed(std::move(failed))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_block.size() - m_offset + m_remaining + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_offset == m_block.size() && m_remaining == 0; }

protected:
    qint64 readData(char *data, qint64 maximum) override
    {
        if (m_offset == m_block.size() && !readBlock())
            return -1;
        const qint64 count = std::min<qint64>(maximum, m_block.size() - m_offset);
        std::memcpy(data, m_block.constData() + m_offset, static_cast<size_t>(count));
        m_offset += count;
        return count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool readBlock()
    {
        if (m_remaining == 0 || m_broken)
            return false;
        try {
            if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
                throw FileSystemError(QStringLiteral("Cannot open file: ") + m_file.errorString(), m_file.fileName());
            m_block = m_file.read(std::min(m_remaining, UploadClient::kBlockSize));
            if (m_block.isEmpty())
                throw FileSystemError(m_file.error() != QFileDevice::NoError
                                          ? QStringLiteral("Cannot read file: ") + m_file.errorString()
                                          : QStringLiteral("The file ended before its announced length"),
                                      m_file.fileName());
        } catch (const FileSystemError &error) {
            m_broken = true;
            m_block.clear();
            m_offset = 0;
            m_failed(error);
            return false;
        }
        m_offset = 0;
        m_remaining -= m_block.size();
        if (m_remaining == 0)
            m_file.close();
        m_blockRead(m_block.size(), m_remaining == 0);
        return true;
    }

    QFile m_file;
    qint64 m_remaining;
    QByteArray m_block;
    qint64 m_offset = 0;
    bool m_broken = false;
    BlockRead m_blockRead;
    Failed m_failed;
};

namespace {

PlatformError networkError(const QNetworkReply &reply)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error());
    return PlatformError(QString::fromLatin1(key ? key : "UnknownNetworkError"), reply.errorString());
}

} // namespace

UploadClient::UploadClient(QObject *owner, QUrl uri, QList<std::pair<QByteArray, QByteArray>> headers, QString path,
                           qint64 length, std::chrono::milliseconds responseLimit)
    : m_waiter(PlatformError(QStringLiteral("upload-closed"), QStringLiteral("The upload was closed")))
{
    m_body = std::make_unique<UploadBody>(
        std::move(path), length,
        [this](qint64 block, bool last) {
            // Called from inside the HTTP client: tell others from the loop.
            QMetaObject::invokeMethod(this, [this, block] { Q_EMIT blockHanded(block); }, Qt::QueuedConnection);
            if (!m_connected) {
                m_connected = true;
                wakeLater();
            }
            if (last)
                m_responseLimit.start();
        },
        [this](const FileSystemError &error) { fail(std::make_exception_ptr(error)); });

    m_manager.setProxy(QNetworkProxy::NoProxy); // a phone on the local network
    QNetworkRequest request(uri);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Stream the body instead of buffering it first; needs Content-Length.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    m_responseLimit.setSingleShot(true);
    m_responseLimit.setInterval(responseLimit);
    connect(&m_responseLimit, &QTimer::timeout, this, [this, responseLimit] {
        fail(std::make_exception_ptr(TimeoutError(QStringLiteral("the upload's response"), static_cast<int>(responseLimit.count()))));
    });
    if (length == 0)
        m_responseLimit.start(); // nothing to send: the request is complete at once

    m_reply = m_manager.post(request, m_body.get());
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_connected = true;
        wakeLater();
    });
    connect(m_reply, &QNetworkReply::finished, this, &UploadClient::onFinished);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { m_waiter.abandon(); });
}

UploadClient::~UploadClient()
{
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void UploadClient::wakeLater()
{
    QMetaObject::invokeMethod(this, [this] { m_waiter.wake(); }, Qt::QueuedConnection);
}

void UploadClient::fail(std::exception_ptr error)
{
    if (m_finished || m_failure)
        return;
    m_failure = error;
    m_responseLimit.stop();
    // Not from inside the client's own call stack.
    QMetaObject::invokeMethod(this, [this] {
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }, Qt::QueuedConnection);
}

void UploadClient::cancel()
{
    fail(std::make_exception_ptr(CancelledError(QStringLiteral("The upload"))));
}

void UploadClient::onFinished()
{
    m_finished = true;
    m_responseLimit.stop();
    if (!m_failure) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            m_connected = true;
            m_response = Response{status.toInt(), m_reply->readAll()};
        } else {
            m_failure = std::make_exception_ptr(networkError(*m_reply));
        }
    }
    wakeLater();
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
