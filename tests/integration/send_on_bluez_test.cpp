// The application sending with the BlueZ backend's central role to a
// `corvane-phone receive` process, both on the virtual BlueZ.
#include "virtual_bluez_fixture.h"
#include "virtualbluez_control.h"

#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "platform/bluez/bluez_roles.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/bluez/dbus_types.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kPhoneName = QStringLiteral("Inbox phone");

// A loaded page whose central role is BlueZ's, a file selected, and the phone
// found by a scan.
struct Session
{
    // Brings everything up in dependency order and returns false at the first step that fails or
    // times out. After true, the phone is in the scanner's list, the scan is still running and
    // a.txt is selected.
    bool start(const QByteArray &content)
    {
        if (!bus.start())
            return false;
        // The phone is a separate process, so its "receiving" line is the sign that it is ready to
        // be found; only then is the application built.
        phone = bus.phone({QStringLiteral("receive"), QStringLiteral("--name"), kPhoneName, QStringLiteral("--dir"), inbox.path()});
        if (!waitFor([&] { return !phone->linesStartingWith(QStringLiteral("receiving")).isEmpty(); }, 20000))
            return false;
        Platform platform = fixture.platform();
        platform.createCentral = createBluezCentral;
        state = &fixture.makeApp(platform);
        state->start();
        // The save folder's path is an optional that is dereferenced just below, so it has to be
        // set before going on.
        if (!waitFor([&] { return state->saveFolder().path() && !state->wifi().isRefreshing(); }))
            return false;
        QFile file(*state->saveFolder().path() + QStringLiteral("/a.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        // write() may only have filled QFile's buffer; closing flushes it, so the refresh that
        // follows sees the file at its full size.
        file.close();
        if (!finishes(state->folderFiles().refresh()))
            return false;
        state->folderFiles().selectAll();
        if (!waitFor([&] { return state->bluetooth().central()->state() == AdapterState::PoweredOn; }, 10000))
            return false;
        state->scanner().start();
        // The name is optional, and a phone that reported none compares unequal to kPhoneName, so
        // it is passed over.
        return waitFor([&] { return std::any_of(state->scanner().phones().cbegin(), state->scanner().phones().cend(),
                                                [](const DiscoveredPhone &p) { return p.name == kPhoneName; }); },
                       20000);
    }
    // Gives a copy, so later changes to the scanner's list do not touch it. Without a match the
    // result is a default-constructed phone; once start() has returned true there is a match to
    // find.
    DiscoveredPhone target() const
    {
        for (const DiscoveredPhone &candidate : state->scanner().phones()) {
            if (candidate.name == kPhoneName)
                return candidate;
        }
        return {};
    }
    // Devices on the bus whose link is up.
    int connectedDevices()
    {
        // A connection of its own looks at the bus from outside the application. Its name is
        // released at the end, because QTRY_COMPARE calls this function repeatedly and
        // connectToBus would otherwise hand back the earlier connection.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("send-test-probe"));
        QDBusInterface manager(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                               connection);
        // The types have to be registered before the reply is converted to ManagedObjects.
        bluez::registerDBusTypes();
        const QDBusReply<bluez::ManagedObjects> reply = manager.call(QStringLiteral("GetManagedObjects"));
        int count = 0;
        // An object without Device1, such as an adapter, yields an empty map and then an invalid
        // variant, whose toBool() is false, so it is not counted.
        for (const auto &interfaces : reply.value()) {
            if (interfaces.value(QStringLiteral("org.bluez.Device1")).value(QStringLiteral("Connected")).toBool())
                ++count;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("send-test-probe"));
        return count;
    }

    VirtualBluezBus bus;
    QTemporaryDir inbox;
    std::unique_ptr<PhoneProcess> phone;
    AppFixture fixture; // after the bus: its states go first
    // Owned by the fixture. Null until start() has made the application, and dangling after
    // destroyApp().
    Application *state = nullptr;
};

} // namespace

class SendOnBluezTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failed write gets one more attempt. One injected failure is used up by the first attempt
    // and the retry succeeds; two use up both attempts and the run ends in an error.
    void aFailedWriteIsRetriedOnce_data()
    {
        QTest::addColumn<uint>("failures");
        QTest::newRow("one failure: retried, unseen") << 1u;
        QTest::newRow("two failures: the run fails and lets go") << 2u;
    }
    void aFailedWriteIsRetriedOnce()
    {
        QFETCH(uint, failures);
        Session session;
        QVERIFY2(session.start("hello"), qPrintable(session.bus.error()));
        // Waiting for the answer makes sure the failures are armed before the first write of the
        // run goes out.
        session.bus.control().FailNextWrites(failures, QString()).waitForFinished();
        QVERIFY(finishes(session.state->sender().send(session.target()), 30000));
        const QStringList lines = messagesInOrder(*session.state);
        if (failures == 1) {
            QCOMPARE(lines.last(), QStringLiteral("선택 파일 전송 완료: 1개"));
            // The phone prints from its own process, possibly after the sender has finished, so
            // its line is polled for. It carries the file's name and size: "hello" is 5 bytes.
            QTRY_COMPARE(session.phone->linesStartingWith(QStringLiteral("RECEIVED")), QStringList{QStringLiteral("RECEIVED a.txt 5")});
            QCOMPARE(fileContent(session.inbox.filePath(QStringLiteral("a.txt"))), QByteArray("hello"));
        } else {
            QVERIFY2(lines.last().startsWith(QStringLiteral("선택 파일 전송 실패: PlatformError(org.bluez.Error.Failed")),
                     qPrintable(lines.last()));
            QVERIFY(session.phone->linesStartingWith(QStringLiteral("RECEIVED")).isEmpty());
            // Nothing half-written is left with the phone.
            QCOMPARE(QDir(session.inbox.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        // The link has to be dropped after a success and after a failure alike; the disconnect may
        // reach the bus a little later than the end of the run.
        QTRY_COMPARE(session.connectedDevices(), 0);
        QVERIFY(!session.state->sender().isSending());
    }

    void deletedWhileTheConnectWaitsForBluez()
    {
        Session session;
        QVERIFY2(session.start("hello"), qPrintable(session.bus.error()));
        // Set before the send, so that the connect call stays unanswered while the application is
        // destroyed.
        session.bus.control().SetConnectHang(true).waitForFinished();
        session.state->sender().send(session.target());
        // This message shows that the attempt has begun; destroying the application earlier would
        // miss the state under test.
        QTRY_VERIFY(messagesInOrder(*session.state).contains(QStringLiteral("전송 준비: 모바일 연결 시도 (Inbox phone)")));
        session.fixture.destroyApp(*session.state);
        // The role goes with the state and ends its connection attempt; the
        // answer from BlueZ finds nothing to touch.
        QTRY_COMPARE(session.connectedDevices(), 0);
        // Keeps the event loop turning after the application is gone, so that a late callback into
        // it would run here, inside the test.
        QTest::qWait(100);
        session.bus.control().SetConnectHang(false).waitForFinished();
    }
};

QTEST_GUILESS_MAIN(SendOnBluezTest)
#include "send_on_bluez_test.moc"
