#pragma once

#include "platform/async.h"
#include "platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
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
    std::optional<PlatformError> m_failure;
    SingleWaiter m_waiter;
    bool m_replied = false;
};

// The HTTP/1.1 server of fast receiving: listens on every IPv4 address and
// hands out requests in arrival order, their bodies streamed (keep-alive,
// chunked bodies, header size limit of the parser).
class UploadServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadServer)

public:
    explicit UploadServer(QObject *parent = nullptr);
    ~UploadServer() override;

    // Binds 0.0.0.0 on a port the system chooses. Raises PlatformError.
    void listen();
    quint16 port() const;

    // The next request; null once the server is closed. Raises PlatformError
    // when accepting connections failed; no request follows then.
    QCoro::Task<std::shared_ptr<UploadRequest>> nextRequest();

    // Stops listening and cuts every open connection; requests in progress
    // fail. Destroying the server does the same, and a waiting nextRequest()
    // raises PlatformError.
    QCoro::Task<> close();

private:
    friend class UploadConnection;
    bool deliver(std::shared_ptr<UploadRequest> request);
    void acceptConnections();
    void wakeReader();

    QTcpServer m_server;
    QList<QPointer<UploadConnection>> m_connections;
    std::deque<std::shared_ptr<UploadRequest>> m_queue;
    std::optional<PlatformError> m_failure;
    SingleWaiter m_reader;
    bool m_closed = false;
};

} // namespace corvane
