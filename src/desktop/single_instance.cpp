#include "desktop/single_instance.h"

#include "core/application_id.h"
#include "desktop/desktop_logging.h"

#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <QCoro/QCoroLocalSocket>

#include <chrono>
#include <memory>

namespace corvane {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
constexpr std::chrono::milliseconds kConnectLimit{2000};

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            answer(socket);
    });
}

QString SingleInstance::defaultSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + QLatin1String(kApplicationId);
}

QCoro::Task<bool> SingleInstance::claim()
{
    const QPointer<SingleInstance> self(this);
    if (co_await askRunningInstance())
        co_return false;
    if (!self)
        co_return false;
    if (!m_server.listen(m_socketPath)) {
        // A socket left behind by an instance that crashed, or one that began
        // to listen a moment ago: ask once more before taking the name over.
        if (co_await askRunningInstance())
            co_return false;
        if (!self)
            co_return false;
        QLocalServer::removeServer(m_socketPath);
        if (!m_server.listen(m_socketPath))
            qCWarning(lcDesktop) << "a second launch will not find this one:" << m_server.errorString();
    }
    co_return true;
}

QCoro::Task<bool> SingleInstance::askRunningInstance()
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->setServerName(m_socketPath);
    if (!co_await qCoro(socket.get()).connectToServer(QIODevice::ReadWrite, kConnectLimit))
        co_return false;
    socket->write(kActivate);
    // The answer says the request has been taken; a running instance that
    // does not answer is still running, so this launch steps aside either way.
    co_await qCoro(socket.get()).waitForBytesWritten(kConnectLimit);
    co_await qCoro(socket.get()).readAll(kConnectLimit);
    co_return true;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto handle = [this, socket] {
        if (!socket->canReadLine())
            return;
        if (socket->readLine() == kActivate) {
            socket->write("ok\n");
            socket->disconnectFromServer();
            qCInfo(lcDesktop) << "a second launch asked this instance to come forward";
            Q_EMIT activationRequested();
        } else {
            socket->abort();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    handle(); // what arrived with the connection
}

} // namespace corvane
