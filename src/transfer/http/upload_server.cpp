#include "transfer/http/upload_server.h"

#include "transfer/http/upload_connection.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace corvane {

UploadServer::UploadServer(QObject *parent)
    : QObject(parent)
    , m_reader(serverClosedError())
{
    connect(&m_server, &QTcpServer::newConnection, this, &UploadServer::acceptConnections);
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        m_failure = PlatformError(socketErrorCode(error), m_server.errorString());
        m_server.close();
        wakeReader();
    });
}

UploadServer::~UploadServer() = default;

void UploadServer::listen(const QHostAddress &address)
{
    if (!m_server.listen(address, 0))
        throw PlatformError(socketErrorCode(m_server.serverError()), m_server.errorString());
}

quint16 UploadServer::port() const
{
    return m_server.serverPort();
}

void UploadServer::acceptConnections()
{
    m_connections.removeAll(nullptr);
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Past the cap a connection is closed unread: the sockets and memory
        // of the process stay for the uploads already under way.
        if (m_closed || m_failure || m_connections.size() >= m_limits.connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections.append(new UploadConnection(socket, this, m_limits));
    }
}

bool UploadServer::deliver(std::shared_ptr<UploadRequest> request)
{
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
    m_server.close();
    m_queue.clear();
    const QList<QPointer<UploadConnection>> connections = std::exchange(m_connections, {});
    for (const QPointer<UploadConnection> &connection : connections) {
        if (connection)
            connection->forceClose();
    }
    wakeReader();
    co_return;
}

} // namespace corvane
