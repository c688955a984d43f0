// The central role of the BlueZ backend in this process; the peripheral is a
// `corvane-phone serve` process on the same virtual BlueZ.
#include "virtual_bluez_fixture.h"
#include "virtualbluez_control.h"

#include "core/bluetooth_config.h"
#include "platform/async.h"
#include "platform/bluez/bluez_roles.h"
#include "platform/errors.h"
#include "transfer/ble_link.h"

#include <QRegularExpression>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

// A service UUID that differs from the transfer service, for an advertiser the discovery filter
// has to leave out.
const QString kOtherService = QStringLiteral("0000180d-0000-1000-8000-00805f9b34fb");

// Collects the reports of the discovered signal in order of arrival. Repeats are kept, so one
// phone can appear more than once.
struct Discovery
{
    QList<DiscoveredPhone> phones;

    // Returns the first report under that name, or null. The pointer leads into the list, so a
    // further report may invalidate it: copy what is needed before the event loop runs again.
    const DiscoveredPhone *named(const QString &name) const
    {
        for (const DiscoveredPhone &phone : phones) {
            if (phone.name == name)
                return &phone;
        }
        return nullptr;
    }
};

} // namespace

// Each test starts a bus of its own and declares it before the central, so the backend object is
// destroyed while the bus still exists and no adapter state carries over from one test to the
// next.
class BluezCentralTest final : public QObject
{
    Q_OBJECT

private:
    // Starts `serve`, waits for it, then discovers it; returns its peer id.
    QString discoverServe(VirtualBluezBus &bus, BleCentral &central, Discovery &discovery,
                          std::unique_ptr<PhoneProcess> &serve, const QString &name, const QString &readValue)
    {
        // Handed to the caller through the reference, because the process has to go on serving
        // after this helper returns.
        serve = bus.phone({QStringLiteral("serve"), QStringLiteral("--name"), name, QStringLiteral("--read-value"),
                           readValue});
        // Scanning starts only after the phone has printed that it serves. The QTest macros return
        // without a value and so can't be used in this function; a timeout gives an empty id
        // instead, which callers check.
        if (!QTest::qWaitFor([&] { return !serve->linesStartingWith(QStringLiteral("serving")).isEmpty(); }, 10000))
            return {};
        // Connected before the scan begins, so that the first report isn't missed.
        QObject::connect(&central, &BleCentral::discovered, &central,
                         [&discovery](const DiscoveredPhone &phone) { discovery.phones.append(phone); });
        if (!QTest::qWaitFor([&] { return central.state() == AdapterState::PoweredOn; }, 5000))
            return {};
        awaitTask(central.startDiscovery({serviceId}));
        if (!QTest::qWaitFor([&] { return discovery.named(name) != nullptr; }, 10000))
            return {};
        awaitTask(central.stopDiscovery());
        // Looked up afresh, since reports that arrive while the stop is awaited may have moved the
        // list's elements.
        return discovery.named(name)->peerId;
    }

private Q_SLOTS:
    void discoversConnectsAndExchangesValues()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        // A device on the air without the transfer service: bluetoothd makes an
        // object for it all the same, the backend must not report it.
        bus.control().AddAdvertiser(QStringLiteral("AA:BB:CC:00:00:01"), QStringLiteral("Heart"), {kOtherService})
            .waitForFinished();
        const QString longValue = QStringLiteral("0123456789").repeated(10); // 100 bytes: five pieces at MTU 23

        auto central = createBluezCentral();
        Discovery discovery;
        std::unique_ptr<PhoneProcess> serve;
        const QString peer = discoverServe(bus, *central, discovery, serve, QStringLiteral("Alpha"), longValue);
        QVERIFY(!peer.isEmpty());
        // The id has the shape of a UUID: zeros, then twelve lower-case hex digits, which is the
        // length of a 48-bit device address.
        QVERIFY(QRegularExpression(QStringLiteral("^00000000-0000-0000-0000-[0-9a-f]{12}$")).match(peer).hasMatch());
        QVERIFY(discovery.named(QStringLiteral("Heart")) == nullptr);
        for (const DiscoveredPhone &phone : std::as_const(discovery.phones))
            QVERIFY(phone.serviceUuids.contains(serviceId));

        awaitTask(central->connectToPeer(peer));
        // If the characteristic is missing, the default value has an empty handle, and the next
        // check fails the test instead of an empty optional being read.
        const RemoteCharacteristic transfer = findTransferCharacteristic(awaitTask(central->discoverServices(peer))).value_or(RemoteCharacteristic{});
        QVERIFY(!transfer.handle.isEmpty());

        // The maximum write length follows the link's MTU.
        QCOMPARE(awaitTask(central->maximumWriteLength(peer)), 517 - 3);
        bus.control().SetMtu(23).waitForFinished();
        // An ATT write spends three bytes on opcode and handle, so an MTU of 23 leaves 20. The
        // comparison is retried because the new MTU may reach the central a little later.
        QTRY_COMPARE(awaitTask(central->maximumWriteLength(peer)), 20);

        // A long value comes whole, and the peripheral application saw one read.
        QCOMPARE(QString::fromUtf8(awaitTask(central->read(peer, transfer))), longValue);
        QTRY_COMPARE(serve->linesStartingWith(QStringLiteral("read ")).size(), 1);

        // Values of seven bytes, of one byte, and of exactly the 20 that fit a single write at
        // this MTU.
        const QList<QByteArray> values{QByteArray::fromHex("01000000000102"), QByteArray::fromHex("ff"),
                                       QByteArray(20, 'x')};
        for (const QByteArray &value : values)
            awaitTask(central->writeWithResponse(peer, transfer, value));
        // The output of the other process lags behind the writes. Waiting for all three lines also
        // keeps the indexing below within the list.
        QTRY_COMPARE(serve->linesStartingWith(QStringLiteral("write ")).size(), values.size());
        for (int i = 0; i < values.size(); ++i)
            QVERIFY(serve->linesStartingWith(QStringLiteral("write ")).at(i).endsWith(QString::fromLatin1(values.at(i).toHex())));

        // An injected failure arrives as the platform error with BlueZ's name.
        bus.control().FailNextWrites(1, QString()).waitForFinished();
        // Caught by hand, because the error's code and message are examined as well as its type.
        try {
            awaitTask(central->writeWithResponse(peer, transfer, QByteArray("lost")));
            QFAIL("the write did not fail");
        } catch (const PlatformError &error) {
            QCOMPARE(error.code(), QStringLiteral("org.bluez.Error.Failed"));
            QVERIFY(error.message().has_value());
        }
        // Only one failure was ordered, so this write must succeed: a failed write doesn't cost
        // the link.
        awaitTask(central->writeWithResponse(peer, transfer, QByteArray("kept")));

        awaitTask(central->disconnectPeer(peer));
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(central->maximumWriteLength(peer)));
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(central->writeWithResponse(peer, transfer, "late")));

        // Connected again, bluetoothd has the services cached and signals none:
        // discovery must still find them.
        awaitTask(central->connectToPeer(peer));
        // The handle must equal the one from the first connection. The MTU was left at 23, so the
        // limit below is still 20.
        QCOMPARE(findTransferCharacteristic(awaitTask(central->discoverServices(peer))).value_or(RemoteCharacteristic{}).handle, transfer.handle);
        QCOMPARE(awaitTask(central->maximumWriteLength(peer)), 20);
        awaitTask(central->disconnectPeer(peer));
    }

    void hungConnectIsAbandonedByTheCallersTimeLimit()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto central = createBluezCentral();
        Discovery discovery;
        std::unique_ptr<PhoneProcess> serve;
        const QString peer = discoverServe(bus, *central, discovery, serve, QStringLiteral("Slow"), QString());
        QVERIFY(!peer.isEmpty());

        bus.control().SetConnectHang(true).waitForFinished();
        QVERIFY_THROWS_EXCEPTION(TimeoutError,
                                 awaitTask(withTimeout(central->connectToPeer(peer), 300ms, QStringLiteral("connect"))));
        // The abandoned attempt is cancelled by a disconnect; a later connect works.
        awaitTask(central->disconnectPeer(peer));
        // Lifted only after the disconnect, so the hung attempt has to end through the disconnect
        // and not by completing late.
        bus.control().SetConnectHang(false).waitForFinished();
        awaitTask(withTimeout(central->connectToPeer(peer), 5s, QStringLiteral("connect")));
        awaitTask(central->disconnectPeer(peer));
    }

    void aPeerLeavingTheBusTakesItsLinkAlong()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto central = createBluezCentral();
        Discovery discovery;
        std::unique_ptr<PhoneProcess> serve;
        const QString peer = discoverServe(bus, *central, discovery, serve, QStringLiteral("Leaving"), QString());
        QVERIFY(!peer.isEmpty());
        awaitTask(central->connectToPeer(peer));
        const RemoteCharacteristic transfer = findTransferCharacteristic(awaitTask(central->discoverServices(peer))).value_or(RemoteCharacteristic{});
        // Shows that the link works, so that the failure expected below comes from the phone's
        // departure.
        awaitTask(central->writeWithResponse(peer, transfer, QByteArray("before")));

        // Killed, the phone unregisters nothing: only the bus tells that it left.
        serve->process().kill();
        QVERIFY(serve->finish(5000));
        // True once a write is refused with a platform error; an exception of another type passes
        // through and fails the test. The news of the departure may come after the process has
        // ended, so this is retried, with a new write each time.
        const auto writeFails = [&] {
            try {
                awaitTask(central->writeWithResponse(peer, transfer, QByteArray("after")));
                return false;
            } catch (const PlatformError &) {
                return true;
            }
        };
        QTRY_VERIFY(writeFails());
    }

    void powerCycleReachesBothRoles()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto central = createBluezCentral();
        QList<AdapterState> states;
        // Connected right after creation, before the event loop runs, so that the first change to
        // powered on is recorded too.
        connect(central.get(), &BleCentral::stateChanged, this, [&states](AdapterState state) { states.append(state); });
        auto serve = bus.phone({QStringLiteral("serve"), QStringLiteral("--name"), QStringLiteral("Power")});
        QTRY_VERIFY_WITH_TIMEOUT(!serve->linesStartingWith(QStringLiteral("serving")).isEmpty(), 10000);
        QTRY_VERIFY(central->state() == AdapterState::PoweredOn);
        int sightings = 0;
        connect(central.get(), &BleCentral::discovered, this, [&sightings](const DiscoveredPhone &) { ++sightings; });
        awaitTask(central->startDiscovery({serviceId}));
        QTRY_VERIFY(sightings > 0);

        bus.control().SetPowered(QString(), false).waitForFinished();
        QTRY_VERIFY(central->state() == AdapterState::PoweredOff);
        QTRY_VERIFY(serve->lines().contains(QStringLiteral("state poweredOff")));
        // Reset while the adapter is off, so that the later check counts sightings from the
        // resumed scan and not from the first one.
        sightings = 0;
        bus.control().SetPowered(QString(), true).waitForFinished();
        QTRY_VERIFY(central->state() == AdapterState::PoweredOn);
        // One line from the start of the process and one from the power cycle.
        QTRY_COMPARE(serve->linesStartingWith(QStringLiteral("state poweredOn")).size(), 2);
        // Power-off ended the discovery session; the scan the caller still wants comes back.
        QTRY_VERIFY(sightings > 0);
        awaitTask(central->stopDiscovery());

        // One event per real change, none for repeats.
        const QList<AdapterState> expected{AdapterState::PoweredOn, AdapterState::PoweredOff, AdapterState::PoweredOn};
        QVERIFY(states == expected);
    }

    void followsBluezComingAndGoing()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(/*withDaemon=*/false), qPrintable(bus.error()));
        auto central = createBluezCentral();
        auto peripheral = createBluezPeripheral();
        QTRY_VERIFY(central->state() == AdapterState::Unsupported);
        QTRY_VERIFY(peripheral->state() == AdapterState::Unsupported);

        // The same two objects must notice the daemon arriving and leaving; neither is created
        // again.
        QVERIFY2(bus.startDaemon(), qPrintable(bus.error()));
        QTRY_VERIFY(central->state() == AdapterState::PoweredOn);
        QTRY_VERIFY(peripheral->state() == AdapterState::PoweredOn);
        bus.stopDaemon();
        QTRY_VERIFY(central->state() == AdapterState::Unsupported);
        QTRY_VERIFY(peripheral->state() == AdapterState::Unsupported);
    }

    void unauthorizedWhenTheBusDeniesBluez()
    {
        VirtualBluezBus bus;
        // The daemon does run here, so the denied access alone accounts for the state, which must
        // differ from the Unsupported of an absent daemon.
        QVERIFY2(bus.start(true, VirtualBluezBus::Policy::DenyBluez), qPrintable(bus.error()));
        auto central = createBluezCentral();
        QTRY_VERIFY(central->state() == AdapterState::Unauthorized);
    }
};

// Runs the tests with an event loop but without a display.
QTEST_GUILESS_MAIN(BluezCentralTest)
#include "bluez_central_test.moc"
