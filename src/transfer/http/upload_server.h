#pragma once

#include "platform/async.h"
#include "platform/errors.h"
#include "transfer/http/tcp_stream.h"
#include "transfer/http/upload_limits.h"
#include "transfer/http/upload_request.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace corvane {

class UploadConnection;

// The HTTP/1.1 server of fast receiving: listens on every IPv4 address and
// hands out requests in arrival order, their bodies streamed (keep-alive,
// chunked bodies, header size limit of the parser), within UploadLimits.
class UploadServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadServer)

public:
    explicit UploadServer(QObject *parent = nullptr);
    ~UploadServer() override;

    // Binds address (every IPv4 address by default) on a port the system
    // chooses. Raises PlatformError.
    void listen(const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4));
    quint16 port() const;
    // For connections accepted from now on; tests shorten them.
    void setLimits(const UploadLimits &limits) { m_limits = limits; }
    const UploadLimits &limits() const { return m_limits; }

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
    void accept(qintptr descriptor);
    // Closes the connections that stand in the way of one more from peer;
    // false when every one in the way holds an admitted upload.
    bool makeRoom(const QHostAddress &peer);
    // Of the connections without an admitted request (only peer's, when
    // given), the one that has waited longest; null when there is none.
    UploadConnection *longestWaiting(const std::optional<QHostAddress> &peer) const;
    void wakeReader();

    TcpListener m_listener;
    UploadLimits m_limits;
    QList<QPointer<UploadConnection>> m_connections;
    std::deque<std::shared_ptr<UploadRequest>> m_queue;
    std::optional<PlatformError> m_failure;
    SingleWaiter m_reader;
    bool m_closed = false;
};

} // namespace corvane
