// A flood of connections against the upload server in a process of its own,
// with the file-descriptor limit of a desktop session: the server stays
// within its connection cap, gives its memory back, and still takes uploads.

#include "network_namespace.h"
#include "app_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <list>
#include <sys/resource.h>

using namespace corvane::testing;

namespace {

// Given to the server as its argument and sent by curlUpload as a header; the two must match for
// an upload to be taken.
constexpr auto kToken = "4711471147114711";
// Far above the cap, so most of these connections can't be held by the server at the same time.
constexpr int kFloodConnections = 2000;
// The server's own default cap; the flood test runs with the defaults.
constexpr int kConnectionCap = 128;

// Finds the line that starts with the key and a colon and takes its first word: "VmRSS:   20480
// kB" gives 20480. The result is -1 if the process is gone or has no such line.
qint64 statusKiB(qint64 pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// What each open file of the process is ("socket:[…]", a path, "anon_inode:…").
QStringList openFileTargets(qint64 pid)
{
    // The entries are symbolic links, and those of sockets point to no real path. QDir lists such
    // links only with the System filter; without it, sockets would be missing from the count.
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    QStringList targets;
    for (const QString &entry : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        targets << QFile::symLinkTarget(folder.filePath(entry));
    return targets;
}

int openFiles(qint64 pid)
{
    return static_cast<int>(openFileTargets(pid).size());
}

// Returns the HTTP status, which curl prints as its only standard output because the reply's body
// goes to /dev/null. Without any reply the result is 0, so a comparison with 200 covers that too.
// Proxy settings of the environment are bypassed.
int curlUpload(quint16 port, const QString &name, const QString &file)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("-o"),
                                        QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-H"),
                                        QStringLiteral("x-corvane-token: ") + QLatin1String(kToken), QStringLiteral("-H"),
                                        QStringLiteral("x-corvane-filename: ") + name, QStringLiteral("--data-binary"),
                                        QLatin1Char('@') + file, QStringLiteral("http://127.0.0.1:%1/upload").arg(port)});
    if (!waitFor([&] { return curl.state() == QProcess::NotRunning; }, 60000))
        curl.kill();
    return curl.readAllStandardOutput().toInt();
}

} // namespace

class UploadFloodTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floodLeavesTheServerAsItWas()
    {
        QTemporaryDir home;
        QProcess server;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // All three point into the temporary folder, so settings and uploads of the server stay
        // out of the user's own.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs in the child before the server program starts, so the lower limit applies to the
        // server alone. The test process keeps the higher one that main sets for its client
        // sockets.
        server.setChildProcessModifier([] {
            const rlimit files{1024, 1024}; // what a desktop session gives a program
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
        server.start(QStringLiteral(CORVANE_UPLOAD_BENCH), {QLatin1String(kToken)});
        // The first line the server prints is its port, so this waits until it is listening.
        QVERIFY(waitFor([&] { return server.canReadLine(); }, 20000));
        const quint16 port = static_cast<quint16>(server.readLine().trimmed().toUShort());
        QVERIFY(port > 0);
        const qint64 pid = server.processId();
        const QString folder = home.filePath(QStringLiteral("Documents/Corvane"));

        QFile body(home.filePath(QStringLiteral("body")));
        QVERIFY(body.open(QIODevice::WriteOnly));
        // 64 pieces of 128 KiB make a body of 8 MiB.
        for (int i = 0; i < 64; ++i)
            body.write(QByteArray(128 * 1024, static_cast<char>('a' + i % 26)));
        body.close();
        // One upload goes through before the idle values are taken, so memory and files that the
        // server first needs for an upload don't count as left over from the flood.
        QCOMPARE(curlUpload(port, QStringLiteral("before.bin"), body.fileName()), 200);
        QTest::qWait(500);
        const qint64 idleRss = statusKiB(pid, "VmRSS");
        const QStringList idleTargets = openFileTargets(pid);
        const auto idleFiles = static_cast<int>(idleTargets.size());

        // Slow heads, refused bodies in flight, silent sockets.
        const QByteArray refused = "POST /upload HTTP/1.1\r\nx-corvane-token: 0000000000000000\r\ncontent-length: 1000000000\r\n\r\n"
                                   + QByteArray(64 * 1024, 'x');
        // A list, because sockets can't be copied or moved and have to be built in place.
        std::list<QTcpSocket> clients;
        int peakFiles = 0;
        qint64 peakRss = 0;
        // Keeps the highest values seen; a peak between two samples goes unnoticed.
        const auto sample = [&] {
            peakFiles = std::max(peakFiles, openFiles(pid));
            peakRss = std::max(peakRss, statusKiB(pid, "VmRSS"));
        };
        for (int i = 0; i < kFloodConnections; ++i) {
            QTcpSocket &client = clients.emplace_back();
            client.connectToHost(QHostAddress::LocalHost, port);
            // The three kinds take turns: 0 stops in the middle of a header, 1 has a wrong token
            // and announces far more body than it sends, 2 says nothing. What is written before
            // the connection stands is buffered by the socket.
            switch (i % 3) {
            case 0:
                client.write("POST /upload HTTP/1.1\r\nx-corv");
                break;
            case 1:
                client.write(refused);
                break;
            default:
                break;
            }
            // Lets the event loop run after every 100 connections, since the sockets connect and
            // send only there. That makes 20 samples over the loop.
            if (i % 100 == 99) {
                QTest::qWait(20);
                sample();
            }
        }
        // Goes on once no client is still connecting; each one is then either connected or closed
        // again.
        QVERIFY(waitFor(
            [&] {
                sample();
                return std::all_of(clients.begin(), clients.end(),
                                   [](const QTcpSocket &c) { return c.state() == QAbstractSocket::ConnectedState || c.state() == QAbstractSocket::UnconnectedState; });
            },
            60000));
        QTest::qWait(1000);
        sample();
        const auto connected = std::count_if(clients.begin(), clients.end(),
                                             [](const QTcpSocket &c) { return c.state() == QAbstractSocket::ConnectedState; });
        // Destroying the sockets closes the client side of all connections at once.
        clients.clear();
        QElapsedTimer drain;
        drain.start();
        // Every connection goes within the server's limits at the latest: a
        // close it has not noticed yet is cut by the 30 s limit for a head.
        QVERIFY2(waitFor([&] { return openFiles(pid) <= idleFiles; }, 40000),
                 qPrintable(QStringLiteral("idle: %1; now: %2").arg(idleTargets.join(u' '), openFileTargets(pid).join(u' '))));
        const qint64 drainMs = drain.elapsed();
        QTest::qWait(500);

        QCOMPARE(curlUpload(port, QStringLiteral("after.bin"), body.fileName()), 200);
        // The size on disk shows that the body arrived whole, beyond the status of 200.
        QCOMPARE(QFile(folder + QStringLiteral("/after.bin")).size(), body.size());
        const qint64 afterRss = statusKiB(pid, "VmRSS");
        qInfo("server RSS: idle %.1f MiB, peak during the flood %.1f MiB, after %.1f MiB; open files: idle %d, peak %d; "
              "client sockets still open after the flood %d; files back to idle after %lld ms",
              idleRss / 1024.0, peakRss / 1024.0, afterRss / 1024.0, idleFiles, peakFiles, static_cast<int>(connected), static_cast<long long>(drainMs));
        // The 8 leave room for files open for a moment beside the connections: with 20 when idle,
        // up to 156 pass.
        QVERIFY2(peakFiles <= idleFiles + kConnectionCap + 8, qPrintable(QString::number(peakFiles)));
#if !defined(__SANITIZE_ADDRESS__)
        // (AddressSanitizer keeps freed memory in quarantine.)
        QVERIFY2(afterRss - idleRss < 16 * 1024, qPrintable(QString::number(afterRss - idleRss)));
#endif
        // The end of its standard input is what tells the server to finish.
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 0);
    }
};

// Written out instead of a QTest macro because the namespace has to be entered and the limit
// raised before the application object exists.
int main(int argc, char **argv)
{
    enterTestNetworkNamespace(argc, argv);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to 8192 or to the hard limit if that is lower, and never reduces it:
    // 1024 with a hard limit of 4096 becomes 4096. The 2000 client sockets would not fit into
    // 1024.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
    ::setrlimit(RLIMIT_NOFILE, &files);
    QCoreApplication application(argc, argv);
    UploadFloodTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_upload_flood.moc"
