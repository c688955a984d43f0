/*
 * Lets a handler coroutine pull a request body and send one reply over a connection it does not
 * own. readChunk() and respond() try the connection first and suspend on one shared waiter only
 * when they must wait. The connection resumes them through wake(), fail() or detach(), and they
 * check the whole state again after each resume.
 */
#include "transfer/http/upload_request.h"

#include "transfer/http/request_parser.h"
#include "transfer/http/upload_connection.h"

namespace corvane {

UploadRequest::UploadRequest(UploadConnection *connection, QString method, QList<std::pair<QByteArray, QByteArray>> headers,
                             std::optional<qint64> contentLength)
    : m_connection(connection)
    , m_method(std::move(method))
    , m_headers(std::move(headers))
    , m_contentLength(contentLength)
    , m_peerAddress(connection ? connection->peerAddress().toString() : QString())
    , m_waiter(connectionClosedError())
{
}

UploadRequest::~UploadRequest()
{
    // Null after detach() or a finished reply, so only a request dropped before either closes its
    // connection.
    if (m_connection)
        m_connection->abandoned(this);
}

std::optional<QString> UploadRequest::header(const QString &name) const
{
    return headerValue(m_headers, name);
}

void UploadRequest::wake()
{
    m_waiter.wake();
}

void UploadRequest::fail(const PlatformError &error)
{
    m_failure = error;
    wake();
}

void UploadRequest::detach(const PlatformError &error)
{
    m_connection = nullptr;
    fail(error);
}

void UploadRequest::checkUsable() const
{
    // Tested before the pointer, so that after detach() the handler gets the specific reason
    // rather than the general one.
    if (m_failure)
        throw *m_failure;
    if (!m_connection)
        throw connectionClosedError();
}

QCoro::Task<std::optional<QByteArray>> UploadRequest::readChunk()
{
    for (;;) {
        checkUsable();
        QByteArray chunk;
        switch (m_connection->pullBody(chunk)) {
        case UploadConnection::Pull::Chunk:
            co_return chunk;
        case UploadConnection::Pull::End:
            co_return std::nullopt;
        case UploadConnection::Pull::NeedData:
            co_await m_waiter.wait();
            break;
        }
    }
}

QCoro::Task<> UploadRequest::respond(int status, QByteArray contentType, QByteArray body)
{
    checkUsable();
    if (m_replied)
        throw PlatformError(QStringLiteral("http-reply-sent"), QStringLiteral("A reply was already sent"));
    // A lost connection stays attached until it is deleted, so a non-null pointer alone does not
    // mean a reply can go out.
    if (m_connection->lost())
        throw connectionClosedError();
    m_replied = true;
    m_connection->sendReply(status, contentType, body);
    for (;;) {
        checkUsable();
        if (m_connection->lost())
            throw connectionClosedError();
        if (m_connection->unsent() == 0)
            break;
        co_await m_waiter.wait();
    }
    // Cleared before replied(), or the destructor would later report this request as abandoned.
    std::exchange(m_connection, nullptr)->replied();
}

} // namespace corvane
