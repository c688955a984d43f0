/*
 * Accepts sockets, wraps each in an UploadConnection and queues the requests these parse until a
 * reader coroutine takes them. A socket passes accept() and makeRoom(); its connection later calls
 * deliver(), which wakes nextRequest(). Connections are children of the server but delete
 * themselves after closing, so the list holds guarded pointers that can turn null.
 */
#include "transfer/http/upload_server.h"

#include "transfer/http/upload_connection.h"

#include <QHostAddress>

namespace corvane {

UploadServer::UploadServer(QObject *parent)
    : QObject(parent)
    , m_listener([this](qintptr descriptor) { accept(descriptor); })
    , m_reader(serverClosedError())
{
    connect(&m_listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        // Nothing resets this failure: accept() and deliver() refuse from here on, while requests
        // already queued are still handed out before nextRequest() throws.
        m_failure = PlatformError(socketErrorCode(error), m_listener.errorString());
        m_listener.close();
        wakeReader();
    });
}

UploadServer::~UploadServer() = default;

void UploadServer::listen(const QHostAddress &address)
{
    if (!m_listener.listen(address, 0))
        throw PlatformError(socketErrorCode(m_listener.serverError()), m_listener.errorString());
}

quint16 UploadServer::port() const
{
    return m_listener.serverPort();
}

void UploadServer::accept(qintptr descriptor)
{
    auto stream = std::make_unique<TcpStream>(descriptor);
    // Without room the newcomer is closed unread: the sockets and memory of
    // the process stay with the uploads under way.
    if (m_closed || m_failure || !makeRoom(stream->peerAddress()))
        return;
    m_connections.append(new UploadConnection(std::move(stream), this, m_limits));
}

bool UploadServer::makeRoom(const QHostAddress &peer)
{
    // Deleted connections leave null entries, which the loop below would dereference.
    m_connections.removeAll(nullptr);
    int open = 0;
    int fromPeer = 0;
    for (const QPointer<UploadConnection> &connection : std::as_const(m_connections)) {
        if (connection->lost())
            continue; // gone, only not deleted yet
        ++open;
        if (connection->peerAddress().isEqual(peer, QHostAddress::TolerantConversion))
            ++fromPeer;
    }
    if (fromPeer >= m_limits.connectionsPerPeer) {
        UploadConnection *oldest = longestWaiting(peer);
        if (!oldest)
            return false;
        oldest->evict();
        // The evicted connection also frees a place under the total cap. With the default limits,
        // 128 open and 16 of them from this peer, open drops to 127 and the second check closes
        // nobody else.
        --open;
    }
    if (open >= m_limits.connections) {
        UploadConnection *oldest = longestWaiting(std::nullopt);
        if (!oldest)
            return false;
        oldest->evict();
    }
    return true;
}

UploadConnection *UploadServer::longestWaiting(const std::optional<QHostAddress> &peer) const
{
    UploadConnection *oldest = nullptr;
    for (const QPointer<UploadConnection> &connection : m_connections) {
        if (!connection || connection->lost() || connection->holdsAdmittedRequest())
            continue;
        if (peer && !connection->peerAddress().isEqual(*peer, QHostAddress::TolerantConversion))
            continue;
        // idleSince() moves on only after a request whose body was read, so refused requests do
        // not make a connection look recent.
        if (!oldest || connection->idleSince() < oldest->idleSince())
            oldest = connection;
    }
    return oldest;
}

bool UploadServer::deliver(std::shared_ptr<UploadRequest> request)
{
    // On false the last reference goes with the parameter, and ~UploadRequest() closes the
    // connection.
    if (m_closed || m_failure)
        return false;
    m_queue.push_back(std::move(request));
    wakeReader();
    return true;
}

void UploadServer::wakeReader()
{
    m_reader.wake();
}

QCoro::Task<std::shared_ptr<UploadRequest>> UploadServer::nextRequest()
{
    for (;;) {
        if (!m_queue.empty()) {
            std::shared_ptr<UploadRequest> request = std::move(m_queue.front());
            m_queue.pop_front();
            co_return request;
        }
        if (m_closed)
            co_return std::shared_ptr<UploadRequest>();
        if (m_failure)
            throw *m_failure;
        co_await m_reader.wait();
    }
}

QCoro::Task<> UploadServer::close()
{
    m_closed = true;
    m_listener.close();
    // Dropping a queued request closes its connection through abandoned(); forceClose() below then
    // finds it lost and does nothing.
    m_queue.clear();
    const QList<QPointer<UploadConnection>> connections = std::exchange(m_connections, {});
    for (const QPointer<UploadConnection> &connection : connections) {
        if (connection)
            connection->forceClose();
    }
    // A waiting nextRequest() finds the queue empty and m_closed set, and returns null.
    wakeReader();
    co_return;
}

} // namespace corvane
