#include "desktop/single_instance.h"

#include "core/application_id.h"
#include "desktop/desktop_logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <QCoro/QCoroLocalSocket>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kOpen = QByteArrayLiteral("open\n");
const QByteArray kEnd = QByteArrayLiteral("\n");
constexpr std::chrono::milliseconds kConnectLimit{2000};

// As URLs, a path's every byte survives the line framing.
QByteArray requestFor(const QStringList &files)
{
    if (files.isEmpty())
        return kActivate;
    QByteArray request = kOpen;
    for (const QString &file : files)
        request += QUrl::fromLocalFile(file).toEncoded() + '\n';
    return request + kEnd;
}

std::optional<QString> absolutePathOf(const QByteArray &line)
{
    const QUrl url = QUrl::fromEncoded(line.chopped(1), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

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

QString SingleInstance::defaultSocketPath(const QString &executablePath)
{
    QString name = QLatin1String(kApplicationId);
    // Empty once the build tree is gone: then nothing runs from it.
    const QString buildTree = QFileInfo(QStringLiteral(CORVANE_BUILD_TREE)).canonicalFilePath();
    const QString executable = QFileInfo(executablePath).canonicalFilePath();
    if (!buildTree.isEmpty() && executable.startsWith(buildTree + QLatin1Char('/'))) {
        // One name per build tree: two checkouts under test stay apart too.
        const QByteArray tag = QCryptographicHash::hash(buildTree.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
        name += QStringLiteral("-build-") + QString::fromLatin1(tag);
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name;
}

QCoro::Task<bool> SingleInstance::claim(QStringList files)
{
    const QPointer<SingleInstance> self(this);
    const QByteArray request = requestFor(files);
    if (co_await askRunningInstance(request))
        co_return false;
    if (!self)
        co_return false;
    if (!m_server.listen(m_socketPath)) {
        // A socket left behind by an instance that crashed, or one that began
        // to listen a moment ago: ask once more before taking the name over.
        if (co_await askRunningInstance(request))
            co_return false;
        if (!self)
            co_return false;
        QLocalServer::removeServer(m_socketPath);
        if (!m_server.listen(m_socketPath))
            qCWarning(lcDesktop) << "a second launch will not find this one:" << m_server.errorString();
    }
    co_return true;
}

QCoro::Task<bool> SingleInstance::askRunningInstance(QByteArray request)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->setServerName(m_socketPath);
    if (!co_await qCoro(socket.get()).connectToServer(QIODevice::ReadWrite, kConnectLimit))
        co_return false;
    socket->write(request);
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
    // The request so far: whether it opens files, and which.
    struct Reading
    {
        bool opening = false;
        QStringList files;
    };
    auto reading = std::make_shared<Reading>();
    const auto accept = [this, socket](const QStringList &files) {
        socket->write("ok\n");
        socket->disconnectFromServer();
        qCInfo(lcDesktop) << "a second launch asked this instance to come forward with" << files.size() << "files";
        Q_EMIT activationRequested(files);
    };
    const auto handle = [socket, reading, accept] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            if (!reading->opening && line == kActivate) {
                accept({});
                return;
            }
            if (!reading->opening && line == kOpen) {
                reading->opening = true;
            } else if (reading->opening && line == kEnd) {
                accept(reading->files);
                return;
            } else if (const std::optional<QString> path = reading->opening ? absolutePathOf(line) : std::nullopt) {
                reading->files.append(*path);
            } else {
                socket->abort();
                return;
            }
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    handle(); // what arrived with the connection
}

} // namespace corvane
