/*
 * Runs the notifier and the file opener against real D-Bus traffic, with mock services in place of
 * the desktop's own. One private bus daemon lasts for the whole test case, while a mock is started
 * by the test that needs it and stopped in cleanup(), so recorded calls and notification numbers
 * start afresh. A test triggers the code, polls the mock's call log for what arrived, and in the
 * other direction has the mock emit signals as if the user had clicked. What would be opened ends
 * up in a fake opener or a URL handler, so no real program is launched.
 */
#include "app_fixture.h"

#include "desktop/desktop_file_opener.h"
#include "desktop/received_file_notifier.h"
#include "core/app_text.h"
#include "core/transfer_event.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Python's own interpreter: the one on PATH may lack the Debian modules.
const QString kPython = QStringLiteral("/usr/bin/python3");
// The mock answers control calls such as GetMethodCalls on this interface, at the same object path
// as the service it plays.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Stands in for the desktop's URL handling: QDesktopServices hands file URLs here.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices finds this slot by its name, given as a string, so renaming it here alone
    // would compile and then catch nothing.
    void openUrl(const QUrl &url) { urls.append(url); }
};

} // namespace

// Notifications and the file manager over a private session bus, served by
// python-dbusmock.
class DesktopIntegrationTest final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_busDirectory;
    QProcess m_bus;
    // Filled in by initTestCase() from what the daemon prints, and handed to each mock through its
    // environment.
    QString m_address;
    // One mock at a time; null when none is running.
    std::unique_ptr<QProcess> m_mock;

    // Looks the connection up by name, and the handles share one underlying connection. It is
    // usable from initTestCase() until cleanupTestCase() removes the name.
    QDBusConnection bus() const { return QDBusConnection(QStringLiteral("test-session")); }

    // Succeeds only once the mock owns its name on the bus. A started process is not enough:
    // Python needs time to load, and a call made before then would find no service.
    bool startMock(const QString &name, const QStringList &arguments)
    {
        m_mock = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this the mock would join the session bus of whoever runs the tests.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_mock->setProcessEnvironment(environment);
        // The mock's error output goes straight to the test's own, where a Python traceback can be
        // read.
        m_mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock->start(kPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        return waitFor([&] { return bus().interface()->isServiceRegistered(name).value(); }, 20000);
    }

    // Ends whichever mock is running; the name only says what to wait for. With none running it
    // returns at once, which lets cleanup() call it for both services after each test.
    void stopMock(const QString &name)
    {
        if (!m_mock)
            return;
        m_mock->terminate();
        m_mock->waitForFinished(10000);
        m_mock.reset();
        // The daemon drops the name on noticing the closed connection, which can come after the
        // process has ended. A test that goes on without a server depends on the name being gone.
        waitFor([&] { return !bus().interface()->isServiceRegistered(name).value(); });
    }

    // Blocks until the mock answers. A failure comes back as an error message and not as a stop,
    // so callers look at the reply's type.
    QDBusMessage mockCall(const QString &service, const QString &path, const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, kMockInterface, method);
        message.setArguments(arguments);
        return bus().call(message);
    }

    // The arguments of each call of method that the mock received, in order.
    QList<QVariantList> calls(const QString &service, const QString &path, const QString &method)
    {
        // The reply is an array of structures, each a timestamp and a list of arguments. An error
        // reply gives an empty list, so a polling caller just tries again.
        const QDBusMessage reply = mockCall(service, path, QStringLiteral("GetMethodCalls"), {method});
        QList<QVariantList> result;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return result;
        // Qt leaves such a nested value undecoded, and it is read here in strict order: enter the
        // array, then enter, read and leave each structure.
        const QDBusArgument array = reply.arguments().at(0).value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            quint64 timestamp = 0;
            QVariantList arguments;
            array.beginStructure();
            // The timestamp is not used, but it has to be read to get to the arguments behind it.
            array >> timestamp >> arguments;
            array.endStructure();
            result.append(arguments);
        }
        array.endArray();
        return result;
    }

    // The signature tells the mock which D-Bus types to send: "us" is an unsigned number and a
    // string, here the notification's number and the action's key.
    void emitNotificationSignal(const QString &name, const QString &signature, const QVariantList &arguments)
    {
        const QDBusMessage reply = mockCall(kNotifications, kNotificationsPath, QStringLiteral("EmitSignal"),
                                            {kNotifications, name, signature, arguments});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // With --nofork the daemon stays this QProcess's own child, so terminate() reaches it. The
        // printed address goes to standard output, where the next lines read it, and the socket
        // lies in the temporary directory.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                     QStringLiteral("--address=unix:path=") + m_busDirectory.filePath(QStringLiteral("bus"))});
        QVERIFY(m_bus.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("test-session")).isConnected());
    }

    void cleanup()
    {
        stopMock(kNotifications);
        stopMock(kFileManager);
    }

    void cleanupTestCase()
    {
        // The connection is closed while the daemon still runs, so the test does not lose its bus
        // from under it.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-session"));
        m_bus.terminate();
        m_bus.waitForFinished(10000);
    }

    void aNotificationPerFileAndItsActions()
    {
        QVERIFY(startMock(kNotifications, {QStringLiteral("--template"), QStringLiteral("notification_daemon")}));
        FakeFileOpener opener;
        // Files further apart than the batch window: one notification each.
        ReceivedFileNotifier notifier(bus(), opener, std::chrono::milliseconds(50));

        // The server reads markup: a name is escaped, not read as markup.
        const ReceivedFile first{QStringLiteral("R&D <draft>.txt"), 1536, QStringLiteral("/home/u/Documents/Corvane/R&D <draft>.txt")};
        notifier.notify(first, AppText(Language::English));
        // The call goes out only after the 50 ms window has passed, so the count is polled.
        QTRY_COMPARE(calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).size(), 1);
        const QVariantList arguments = calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).first();
        QCOMPARE(arguments.size(), 8);
        QCOMPARE(arguments[0].toString(), QStringLiteral("Corvane Receiver"));
        // Zero asks the server for a new notification instead of replacing an existing one.
        QCOMPARE(arguments[1].toUInt(), 0u);
        QCOMPARE(arguments[2].toString(), QStringLiteral("com.corvane.Receiver"));
        QCOMPARE(arguments[3].toString(), QStringLiteral("File received"));
        // 1536 bytes divided by 1024 give 1.5 KB. The ampersand and both angle brackets of the
        // name arrive as entities.
        QCOMPARE(arguments[4].toString(), QStringLiteral("R&amp;D &lt;draft&gt;.txt · 1.5 KB"));
        // One visible Open: the default action (a click on the notification) carries no label of its own.
        QCOMPARE(arguments[5].toStringList(), (QStringList{QStringLiteral("default"), QString(), QStringLiteral("open"),
                                                           QStringLiteral("Open"), QStringLiteral("show-in-folder"),
                                                           QStringLiteral("Show in folder")}));
        // The hints are a map inside the recorded arguments, which Qt leaves as a QDBusArgument,
        // so they need an explicit cast; the list of action strings above does not.
        const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6].value<QDBusArgument>());
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.corvane.Receiver"));

        const ReceivedFile second{QStringLiteral("사진.jpg"), 10, QStringLiteral("/home/u/Documents/Corvane/사진.jpg")};
        notifier.notify(second, AppText(Language::Korean));
        QTRY_COMPARE(calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).size(), 2);
        QCOMPARE(calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).last()[3].toString(), QStringLiteral("파일을 받았습니다"));
        // The mock numbers notifications 1, 2, ...
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {2u, QStringLiteral("show-in-folder")});
        // Notification 2 leads to the second file and, just below, 1 still leads to the first: a
        // newer notification does not take over the older one's path.
        QTRY_COMPARE(opener.shown, QStringList{second.path});
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {1u, QStringLiteral("open")});
        QTRY_COMPARE(opener.opened, QStringList{first.path});
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {2u, QStringLiteral("default")});
        // For a single file the default action does the same as "open".
        QTRY_COMPARE(opener.opened, (QStringList{first.path, second.path}));

        // Another application's notification, and one that has been closed, open nothing.
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {77u, QStringLiteral("open")});
        // The first number is the notification and the second the reason for closing, so this
        // closes notification 1 and leaves 2 open.
        emitNotificationSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {1u, 2u});
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {1u, QStringLiteral("open")});
        // A last action that does count shows that the ones before it have been handled.
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {2u, QStringLiteral("open")});
        QTRY_COMPARE(opener.opened.size(), 3);
        // Notification 1 added nothing after it was closed, and neither did the unknown 77.
        QCOMPARE(opener.opened, (QStringList{first.path, second.path, second.path}));
        QCOMPARE(opener.shown.size(), 1);
    }

    void filesArrivingTogetherMakeOneNotification()
    {
        QVERIFY(startMock(kNotifications, {QStringLiteral("--template"), QStringLiteral("notification_daemon")}));
        FakeFileOpener opener;
        ReceivedFileNotifier notifier(bus(), opener, std::chrono::milliseconds(400));
        const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b <1>.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg")};
        for (const QString &name : names) {
            notifier.notify(ReceivedFile{name, 10, QStringLiteral("/home/u/Documents/Corvane/") + name}, AppText(Language::English));
            // The files come at about 0, 150, 300 and 450 ms. A window of 400 ms counted from the
            // first file alone would end before the fourth, so a single notification shows that
            // later files extend the wait.
            QTest::qWait(150); // closer together than the window
        }
        QTRY_COMPARE(calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).size(), 1);
        // Longer than the 400 ms window, so a second batch would have been announced by now.
        QTest::qWait(600); // and nothing more comes of them
        const QList<QVariantList> notified = calls(kNotifications, kNotificationsPath, QStringLiteral("Notify"));
        QCOMPARE(notified.size(), 1);
        QCOMPARE(notified[0][3].toString(), QStringLiteral("4 files received"));
        // The text names the first three files, each escaped, and an ellipsis stands for the
        // fourth.
        QCOMPARE(notified[0][4].toString(), QStringLiteral("a.jpg, b &lt;1&gt;.jpg, c.jpg, …"));
        // Several files: no single file to open, their folder to show.
        QCOMPARE(notified[0][5].toStringList(), (QStringList{QStringLiteral("default"), QString(), QStringLiteral("show-in-folder"),
                                                             QStringLiteral("Show in folder")}));
        emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {1u, QStringLiteral("default")});
        // For a batch the default action shows the folder instead of opening a file, and the path
        // handed over is that of the last file to arrive.
        QTRY_COMPARE(opener.shown, QStringList{QStringLiteral("/home/u/Documents/Corvane/d.jpg")});
        QVERIFY(opener.opened.isEmpty());
    }

    // A steady stream of files is told of while it still runs, not only once it stops.
    void aStreamOfFilesIsNotHeldBackForEver()
    {
        QVERIFY(startMock(kNotifications, {QStringLiteral("--template"), QStringLiteral("notification_daemon")}));
        FakeFileOpener opener;
        ReceivedFileNotifier notifier(bus(), opener, std::chrono::milliseconds(200));
        // Fourteen files 100 ms apart take about 1.4 s, and no gap reaches the 200 ms window. If
        // each file simply restarted the wait, nothing would be announced during the loop.
        for (int i = 0; i < 14; ++i) {
            const QString name = QStringLiteral("f%1.jpg").arg(i);
            notifier.notify(ReceivedFile{name, 10, QStringLiteral("/home/u/Documents/Corvane/") + name}, AppText(Language::English));
            QTest::qWait(100); // always closer together than the window
        }
        // Checked once, without polling: a short wait here would let the quiet after the last file
        // end the window, and the test would pass for the wrong reason.
        QVERIFY(!calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).isEmpty());
    }

    // Each row pairs how a run ended with the expected summary and category. The failed row is a
    // copy of the successful one, so it keeps the peer and the total of 3 and changes only the
    // sent count to 1, which gives "1 of 3 files sent".
    void oneNotificationPerSendRun_data()
    {
        QTest::addColumn<SendRunEnding>("ending");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("category");
        SendRunEnding sent;
        sent.peer = TransferPeer{QStringLiteral("Galaxy (1234)"), QStringLiteral("aa")};
        sent.fileCount = sent.sentCount = 3;
        QTest::newRow("three sent") << sent << QStringLiteral("3 files sent to Galaxy (1234)") << QStringLiteral("transfer.complete");
        SendRunEnding failed = sent;
        failed.sentCount = 1;
        failed.result = TransferResult::Failed;
        // The error's name is not shown to the user; the summary puts it in plain words.
        failed.failure = TransferFailure{FailureCause::SendFailed, QStringLiteral("TimeoutError")};
        QTest::newRow("failed") << failed
                                << QStringLiteral("Sending to Galaxy (1234) failed (1 of 3 files sent): "
                                                  "the phone could not be reached or stopped answering")
                                << QStringLiteral("transfer.error");
    }
    void oneNotificationPerSendRun()
    {
        QFETCH(SendRunEnding, ending);
        QFETCH(QString, summary);
        QFETCH(QString, category);
        QVERIFY(startMock(kNotifications, {QStringLiteral("--template"), QStringLiteral("notification_daemon")}));
        FakeFileOpener opener;
        ReceivedFileNotifier notifier(bus(), opener);
        notifier.notifySendRun(ending, AppText(Language::English));
        QTRY_COMPARE(calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).size(), 1);
        const QVariantList arguments = calls(kNotifications, kNotificationsPath, QStringLiteral("Notify")).first();
        QCOMPARE(arguments[3].toString(), summary);
        // A send run leaves no received file to open or show, so the notification offers no
        // actions.
        QVERIFY(arguments[5].toStringList().isEmpty());
        const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6].value<QDBusArgument>());
        QCOMPARE(hints.value(QStringLiteral("category")).toString(), category);
    }

    void noNotificationServerIsNoError()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // A message handler is a plain function pointer, so the lambda cannot capture anything; a
        // static list can be reached without a capture.
        static QStringList debugLines;
        debugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtDebugMsg && QLatin1String(context.category) == QLatin1String("corvane.desktop"))
                debugLines.append(message);
        });
        // The debug message has to be enabled for its category, or it would not get to the
        // handler.
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.desktop.debug=true"));
        FakeFileOpener opener;
        ReceivedFileNotifier notifier(bus(), opener);
        notifier.notify(ReceivedFile{QStringLiteral("a.txt"), 1, QStringLiteral("/tmp/a.txt")}, AppText(Language::English));
        // Exactly one line is expected: the missing server is noted for debugging and the file is
        // otherwise let go.
        QTRY_COMPARE(debugLines.size(), 1);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(debugLines.first().contains(QStringLiteral("no notification server")));
        QVERIFY(opener.opened.isEmpty() && opener.shown.isEmpty());
    }

    void showInFolderAsksTheFileManagerElseOpensTheFolder()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        // The handler is registered for the whole process. The guard is declared after the catcher
        // and so runs before it is destroyed, also when a check returns early, and Qt is not left
        // with a dangling receiver.
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        DesktopFileOpener opener(bus());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scan (1).pdf"));

        // No template is used here: the mock starts with just a name, a path and an interface, and
        // ShowItems is added to it by the next call. Its signature "ass" is a list of strings
        // followed by one string.
        QVERIFY(startMock(kFileManager, {kFileManager, kFileManagerPath, kFileManager}));
        const QDBusMessage added = mockCall(kFileManager, kFileManagerPath, QStringLiteral("AddMethod"),
                                            {QString(), QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()});
        QVERIFY2(added.type() == QDBusMessage::ReplyMessage, qPrintable(added.errorMessage()));
        opener.showInFolder(path);
        QTRY_COMPARE(calls(kFileManager, kFileManagerPath, QStringLiteral("ShowItems")).size(), 1);
        const QVariantList arguments = calls(kFileManager, kFileManagerPath, QStringLiteral("ShowItems")).first();
        // The file manager gets an encoded file URL and not a plain path, so the space in "scan
        // (1).pdf" travels as %20.
        QCOMPARE(arguments[0].toStringList(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        // With the file manager answering, the folder must not be opened a second time through the
        // URL handler.
        QVERIFY(catcher.urls.isEmpty());

        // No file manager on the bus: the folder opens instead.
        stopMock(kFileManager);
        opener.showInFolder(path);
        // The fallback opens the containing folder and not the file, and it may come only after
        // the bus call has failed, so it is polled for.
        QTRY_COMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});

        opener.open(path);
        // Checked without polling, since the handler is expected to have been called by the time
        // open() returns.
        QCOMPARE(catcher.urls.last(), QUrl::fromLocalFile(path));
    }
};

// QDesktopServices belongs to Qt GUI, so this test uses the main function that can create a GUI
// application instead of the guiless one.
QTEST_MAIN(DesktopIntegrationTest)
#include "test_desktop_integration.moc"
