/*
 * Checks that one instance per session holds a local socket and that later launches hand their
 * request to it. A first claim ends with true; a later one reaches the holder, makes it emit
 * activationRequested and ends with false. The tests go from two objects in one process, through
 * raw requests written to the socket, to real quintrel processes started from CORVANE_BUILD_DIR.
 * Sockets and homes lie in temporary folders, so the claims and launches do not meet an instance
 * in the user's own session.
 */
#include "desktop/single_instance.h"
#include "app/window_control.h"

#include <QApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

using namespace corvane;

namespace {

// claim() run to its end on the event loop.
std::optional<bool> claimed(SingleInstance &instance)
{
    // Stays empty until the claim ends, which gives three outcomes: first, not first, or nullopt
    // after 10 seconds. Callers compare with a filled optional, so a claim that hangs fails the
    // comparison instead of passing for false.
    std::optional<bool> result;
    QCoro::connect(instance.claim(), &instance, [&](bool first) { result = first; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        return std::nullopt;
    return result;
}

// A session of its own: HOME and the runtime folder in home, offscreen, no
// Bluetooth and no desktop services.
QProcessEnvironment isolatedEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // These two would take precedence over HOME. Without them the settings go to .config under
    // home, where the tests look for the ini file.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turns on the info messages of this category; twoLaunchesOfQuintrel recognises what happened
    // by reading them from standard error.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvane.desktop.info=true"));
    // Points at a socket that does not exist, so connecting fails. Merely removing the variable
    // would not do, as D-Bus clients then fall back to the default system bus address.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    return environment;
}

} // namespace

class SingleInstanceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSecondInstanceBringsTheFirstForward()
    {
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("instance"));
        auto *window = new QWidget;
        WindowControl control(*window);
        window->resize(200, 200);
        window->show();
        QWidget other;
        other.show();
        // Another window takes the focus first; otherwise the window might be active already and
        // the last check would prove nothing.
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());

        SingleInstance first(socket);
        connect(&first, &SingleInstance::activationRequested, window, [&control] { control.bringToFront(); });
        QCOMPARE(claimed(first), std::optional<bool>(true));
        SingleInstance second(socket);
        QCOMPARE(claimed(second), std::optional<bool>(false));
        QTRY_VERIFY(window->isActiveWindow());
        delete window;
    }

    void aSocketLeftByACrashIsTakenOver()
    {
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("instance"));
        // A plain file stands in for the leftover socket: the path is taken, but a connection to
        // it fails, and the claim has to replace it.
        QFile stale(socket); // nobody listens behind it
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance instance(socket);
        QCOMPARE(claimed(instance), std::optional<bool>(true));
        // A second claim shows that the takeover left a working listener: it is answered, and the
        // signal arrives exactly once.
        SingleInstance later(socket);
        QSignalSpy asked(&instance, &SingleInstance::activationRequested);
        QCOMPARE(claimed(later), std::optional<bool>(false));
        QTRY_COMPARE(asked.size(), 1);
    }

    // A launch with files hands their absolute paths over, whatever bytes
    // the names hold, and steps aside.
    void filesGoToTheRunningInstance()
    {
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("instance"));
        SingleInstance first(socket);
        QCOMPARE(claimed(first), std::optional<bool>(true));
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        // Each name holds something that a line-based request of URLs could spoil: a blank, a line
        // break, a literal "%20" that must not come back as a blank, a "#" and non-ASCII letters.
        const QStringList files{QStringLiteral("/home/u/a b.pdf"), QStringLiteral("/tmp/line\nbreak%20.txt"),
                                QStringLiteral("/srv/사진 #1.jpg")};
        SingleInstance second(socket);
        std::optional<bool> result;
        // The helper claimed() passes no files, so this claim is run by hand.
        QCoro::connect(second.claim(files), &second, [&](bool claimedFirst) { result = claimedFirst; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toStringList(), files);
    }

    // What a running instance makes of a request on its socket: the plain
    // request of earlier versions still only raises the window.
    void requestsOnTheSocket_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("earlier versions") << QByteArray("activate\n") << true << QStringList();
        // An open request holds one file URL per line and ends with an empty line. The URLs are
        // decoded on arrival, so "y%20z.txt" becomes "y z.txt".
        QTest::newRow("files") << QByteArray("open\nfile:///a/x.txt\nfile:///b/y%20z.txt\n\n") << true
                               << QStringList{QStringLiteral("/a/x.txt"), QStringLiteral("/b/y z.txt")};
        QTest::newRow("not a local file") << QByteArray("open\nhttp://example.com/x\n\n") << false << QStringList();
        QTest::newRow("relative path") << QByteArray("open\nx.txt\n\n") << false << QStringList();
        QTest::newRow("unknown") << QByteArray("quit\n") << false << QStringList();
    }

    void requestsOnTheSocket()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, raises);
        QFETCH(QStringList, files);
        QTemporaryDir runtime;
        const QString path = runtime.filePath(QStringLiteral("instance"));
        SingleInstance instance(path);
        QCOMPARE(claimed(instance), std::optional<bool>(true));
        QSignalSpy asked(&instance, &SingleInstance::activationRequested);
        QLocalSocket client;
        client.connectToServer(path);
        QVERIFY(client.waitForConnected(5000));
        client.write(request);
        // The instance closes the connection after refused requests too, so the disconnect marks
        // the end of the answer in every row. What was received before it can still be read from
        // the client.
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(client.readAll(), raises ? QByteArray("ok\n") : QByteArray());
        // For refused rows this is a check that nothing happened, which means something only
        // because the disconnect above shows that the request has been dealt with.
        QCOMPARE(asked.size(), raises ? 1 : 0);
        if (raises)
            QCOMPARE(asked.first().first().toStringList(), files);
    }

    // The installed program runs; a build started from its tree comes up on
    // its own instead of bringing the installed window forward.
    void aBuildIsNotTakenForTheInstalledProgram()
    {
        const QString built = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/host/quintrel");
        const QString installedName = QStringLiteral("/com.corvane.Receiver");
        QCOMPARE(SingleInstance::defaultSocketPath(QStringLiteral("/usr/bin/quintrel")),
                 QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + installedName);
        QVERIFY(SingleInstance::defaultSocketPath(built) != SingleInstance::defaultSocketPath(QStringLiteral("/usr/bin/quintrel")));
        QCOMPARE(SingleInstance::defaultSocketPath(built), SingleInstance::defaultSocketPath(built)); // one build, one instance

        QTemporaryDir home;
        // The environment below makes home the runtime folder as well, so this object listens just
        // where a build that took the installed name would knock.
        SingleInstance installed(home.path() + installedName); // the installed program's, in this session
        QSignalSpy asked(&installed, &SingleInstance::activationRequested);
        QCOMPARE(claimed(installed), std::optional<bool>(true));
        QProcess build;
        build.setProcessEnvironment(isolatedEnvironment(home.path()));
        build.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        build.start(built);
        QVERIFY(build.waitForStarted());
        // It has a window of its own: it stores its settings as a first launch does.
        const QString settingsFile = home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini");
        // Another process writes this file, so each poll opens it anew. The key appearing shows
        // how far the start has come.
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("receiver_device_name")), 15000);
        // These two come after the wait on purpose: right after the start they would hold simply
        // because the program had not got far enough to ask anyone.
        QCOMPARE(build.state(), QProcess::Running);
        QCOMPARE(asked.size(), 0);
        build.kill(); // our own child, by its handle
        build.waitForFinished();
    }

    // Two quintrel processes of one session: one window, the second leaves with 0.
    void twoLaunchesOfQuintrel()
    {
        QTemporaryDir home;
        const QProcessEnvironment environment = isolatedEnvironment(home.path());
        const QString program = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/host/quintrel");

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(program);
        QVERIFY(first.waitForStarted());
        const QString settingsFile = home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini");
        // The second process starts only once the first has stored its settings; started together,
        // either of them could become the one that stays.
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("receiver_device_name")), 15000);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second one says what happened.
        QVERIFY(second.readAllStandardError().contains("already runs in this session"));
        QByteArray output;
        const bool asked = QTest::qWaitFor([&] {
            // Reading empties the process's buffer and a message can arrive in pieces, so the
            // output is collected across polls and searched as a whole. It also serves as the
            // failure text.
            output += first.readAllStandardError();
            return output.contains("asked this instance to come forward");
        }, 10000);
        QVERIFY2(asked, output.constData());
        QCOMPARE(first.state(), QProcess::Running);
        first.kill(); // our own child, by its handle
        first.waitForFinished();
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
