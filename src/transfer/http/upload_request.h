#pragma once

#include "platform/async.h"
#include "platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace corvane {

class UploadConnection;

// One HTTP request of an upload, as its handler sees it. The handler and the
// connection share it; dropped without a reply, it cuts its connection.
class UploadRequest final
{
    Q_DISABLE_COPY_MOVE(UploadRequest)

public:
    ~UploadRequest();

    const QString &method() const { return m_method; }
    // The value of a header (name matched without regard to case); none when
    // absent. Raises PlatformError when the header occurs more than once.
    std::optional<QString> header(const QString &name) const;
    std::optional<qint64> contentLength() const { return m_contentLength; }
    // The client's address, as the connection had it when the request came.
    const QString &peerAddress() const { return m_peerAddress; }

    // The next piece of the body as it arrives; none after its end. The
    // connection is not read any further until this is asked again, so a fast
    // sender cannot run ahead of the disk. Raises PlatformError when the
    // connection is lost, the server closes or the body is malformed.
    QCoro::Task<std::optional<QByteArray>> readChunk();

    // Sends the reply (an empty contentType sets no Content-Type) and waits
    // until it is handed to the system. Raises PlatformError when the
    // connection is gone or a reply was already sent.
    QCoro::Task<> respond(int status, QByteArray contentType, QByteArray body);

private:
    friend class UploadConnection;
    UploadRequest(UploadConnection *connection, QString method, QList<std::pair<QByteArray, QByteArray>> headers,
                  std::optional<qint64> contentLength);

    void wake();
    void fail(const PlatformError &error);
    // The connection goes away: a waiting handler is resumed with the error.
    void detach(const PlatformError &error);
    void checkUsable() const;

    UploadConnection *m_connection; // null once detached
    QString m_method;
    QList<std::pair<QByteArray, QByteArray>> m_headers; // names in lower case
    std::optional<qint64> m_contentLength;
    QString m_peerAddress;
    std::optional<PlatformError> m_failure;
    SingleWaiter m_waiter;
    bool m_replied = false;
};

} // namespace corvane
