// The peripheral role of the BlueZ backend in this process; the central is a
// `corvane-phone read` or `corvane-phone write` process on the same virtual BlueZ.
#include "virtual_bluez_fixture.h"
#include "virtualbluez_control.h"

#include "core/bluetooth_config.h"
#include "platform/bluez/bluez_roles.h"
#include "platform/gatt_write_queue.h"

#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace corvane;
using namespace corvane::testing;

namespace {

GattServiceDefinition transferService()
{
    GattCharacteristicDefinition transfer;
    transfer.uuid = transferId;
    transfer.properties =
        CharacteristicProperty::Read | CharacteristicProperty::Write | CharacteristicProperty::WriteWithoutResponse;
    transfer.permissions = AttributePermission::Readable | AttributePermission::Writable;
    GattServiceDefinition service;
    service.uuid = serviceId;
    service.characteristics = {transfer};
    return service;
}

} // namespace

class BluezPeripheralTest final : public QObject
{
    Q_OBJECT

private:
    // Publishes the transfer service and advertises it under name.
    static bool publish(BlePeripheral &peripheral, const QString &name)
    {
        if (!QTest::qWaitFor([&] { return peripheral.state() == AdapterState::PoweredOn; }, 5000))
            return false;
        awaitTask(peripheral.removeAllServices());
        awaitTask(peripheral.addService(transferService()));
        awaitTask(peripheral.startAdvertising(name, {serviceId}));
        return true;
    }

private Q_SLOTS:
    void writesArriveCompleteInOrderAndOneAtATime()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto peripheral = createBluezPeripheral();
        QVERIFY(publish(*peripheral, QStringLiteral("Receiver")));

        // BlueZ acknowledges these writes to the central at once (the
        // characteristic has write-without-response), so they pile up here;
        // the application must still get them one by one.
        QList<QByteArray> received;
        bool outstanding = false;
        bool overlapped = false;
        connect(peripheral.get(), &BlePeripheral::writeRequested, this, [&](const GattRequest &request) {
            overlapped = overlapped || outstanding;
            outstanding = true;
            QCOMPARE(request.characteristic, transferId);
            received.append(request.value);
            // Answer late, from the event loop, every few writes a little later still.
            QTimer::singleShot(received.size() % 7 == 0 ? 2 : 0, peripheral.get(), [&, id = request.id] {
                outstanding = false;
                awaitTask(peripheral->respondToWrite(id));
            });
        });

        QStringList arguments{QStringLiteral("write"), QStringLiteral("Receiver")};
        QList<QByteArray> sent;
        for (int i = 0; i < 1000; ++i) {
            QByteArray value(20, '\0');
            value[0] = static_cast<char>(i >> 8);
            value[1] = static_cast<char>(i & 0xff);
            value[19] = static_cast<char>(0xa5);
            sent.append(value);
            arguments.append(QString::fromLatin1(value.toHex()));
        }
        auto writer = bus.phone(arguments);
        QVERIFY(writer->finish(60000));
        QCOMPARE(writer->process().exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 20000);
        QVERIFY(received == sent);
        QVERIFY(!overlapped);
    }

    // A central's link going down is reported once, after every write it
    // made before has been handed over.
    void droppedLinkFollowsTheWritesOfThatCentral_data()
    {
        QTest::addColumn<bool>("dropLinks");
        QTest::newRow("the phone disconnects") << false;
        QTest::newRow("the link drops") << true;
    }

    void droppedLinkFollowsTheWritesOfThatCentral()
    {
        QFETCH(bool, dropLinks);
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto peripheral = createBluezPeripheral();
        QVERIFY(QTest::qWaitFor([&] { return peripheral->state() == AdapterState::PoweredOn; }, 5000));
        // Without write-without-response the phone waits for each answer, so
        // it is still writing when the link drops.
        GattServiceDefinition service = transferService();
        if (dropLinks)
            service.characteristics[0].properties = CharacteristicProperty::Read | CharacteristicProperty::Write;
        awaitTask(peripheral->addService(service));
        awaitTask(peripheral->startAdvertising(QStringLiteral("Dropper"), {serviceId}));

        QList<QString> writers;
        QList<QString> dropped;
        int writesAfterTheDrop = 0;
        connect(peripheral.get(), &BlePeripheral::writeRequested, this, [&](const GattRequest &request) {
            writers.append(request.peerId);
            writesAfterTheDrop += dropped.isEmpty() ? 0 : 1;
            // Answered late, so that the writes pile up here.
            QTimer::singleShot(1, peripheral.get(), [&, id = request.id] { awaitTask(peripheral->respondToWrite(id)); });
        });
        connect(peripheral.get(), &BlePeripheral::linkDropped, this, [&](const QString &peerId) { dropped.append(peerId); });

        const int count = dropLinks ? 100000 : 500;
        auto writer = bus.phone({QStringLiteral("write"), QStringLiteral("Dropper"), QStringLiteral("--repeat"),
                                 QString::number(count), QStringLiteral("0200000000aabbccdd")});
        if (dropLinks) {
            QTRY_VERIFY_WITH_TIMEOUT(writers.size() > 50, 20000);
            bus.control().DropLinks(QString()).waitForFinished();
        }
        QVERIFY(writer->finish(60000));
        QCOMPARE(writer->process().exitCode(), dropLinks ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 20000);
        QTest::qWait(100);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first(), writers.first());
        QCOMPARE(writesAfterTheDrop, 0);
        if (!dropLinks)
            QCOMPARE(writers.size(), count);
    }

    // BlueZ acknowledges every write at once, so a central can write far
    // ahead of the application: once it holds its bound of waiting bytes it
    // is cut off, and the writes of another central are still handed over.
    void aCentralFloodingAheadIsCutOffAndAnotherIsStillServed()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        const GattWriteQueue::Limits limits{256 * 1024, 1024 * 1024};
        auto peripheral = createBluezPeripheral(limits);
        QVERIFY(publish(*peripheral, QStringLiteral("Flooded")));

        // The application holds its answers while the flood lasts: the
        // flood is always faster than the handler.
        bool holding = true;
        std::optional<quint64> held;
        QHash<QString, QList<QByteArray>> handed;
        QStringList refused;
        connect(peripheral.get(), &BlePeripheral::writeRequested, this, [&](const GattRequest &request) {
            handed[request.peerId].append(request.value);
            if (holding)
                held = request.id;
            else
                QTimer::singleShot(0, peripheral.get(), [&, id = request.id] { awaitTask(peripheral->respondToWrite(id)); });
        });
        connect(peripheral.get(), &BlePeripheral::writesRefused, this, [&](const QString &peerId) { refused.append(peerId); });

        const QByteArray value(500, 'f');
        const int count = 2000;
        auto flooder = bus.phone({QStringLiteral("write"), QStringLiteral("Flooded"), QStringLiteral("--repeat"),
                                  QString::number(count), QString::fromLatin1(value.toHex())});
        QVERIFY(flooder->finish(120000));
        QCOMPARE(flooder->process().exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 20000);
        QCOMPARE(handed.keys(), QList<QString>{refused.first()});

        holding = false;
        awaitTask(peripheral->respondToWrite(*held));
        auto other = bus.phone({QStringLiteral("write"), QStringLiteral("Flooded"), QStringLiteral("01"), QStringLiteral("02")});
        QVERIFY(other->finish(30000));
        QCOMPARE(other->process().exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 2, 20000);
        const QString otherPeer = handed.keys().at(handed.keys().at(0) == refused.first() ? 1 : 0);
        QTRY_COMPARE(handed.value(otherPeer), (QList<QByteArray>{QByteArray::fromHex("01"), QByteArray::fromHex("02")}));

        // Of the flood, the application saw no more than the bound held,
        // and the rest was dropped, not handed over late.
        const qint64 bound = limits.bytesPerPeer / GattWriteQueue::cost(GattRequest{0, {}, {}, 0, value});
        QVERIFY2(handed.value(refused.first()).size() <= bound + 1, qPrintable(QString::number(handed.value(refused.first()).size())));
        QCOMPARE(refused.size(), 1);
    }

    void withoutWriteWithoutResponseTheCentralWaitsForTheAnswer()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto peripheral = createBluezPeripheral();
        QVERIFY(QTest::qWaitFor([&] { return peripheral->state() == AdapterState::PoweredOn; }, 5000));
        GattServiceDefinition service = transferService();
        service.characteristics[0].properties = CharacteristicProperty::Read | CharacteristicProperty::Write;
        awaitTask(peripheral->addService(service));
        awaitTask(peripheral->startAdvertising(QStringLiteral("Strict"), {serviceId}));

        // Here BlueZ waits for each answer; one never given fails the central's
        // write after BlueZ's 5 s, and the phone stops at that first failure.
        QList<QByteArray> received;
        connect(peripheral.get(), &BlePeripheral::writeRequested, this, [&](const GattRequest &request) {
            received.append(request.value);
            if (request.value != QByteArray::fromHex("ff"))
                QTimer::singleShot(1, peripheral.get(), [&, id = request.id] { awaitTask(peripheral->respondToWrite(id)); });
        });
        auto writer = bus.phone({QStringLiteral("write"), QStringLiteral("Strict"), QStringLiteral("01"),
                                 QStringLiteral("02"), QStringLiteral("ff"), QStringLiteral("03")});
        QVERIFY(writer->finish(30000));
        QCOMPARE(writer->process().exitCode(), 1);
        const QList<QByteArray> expected{QByteArray::fromHex("01"), QByteArray::fromHex("02"), QByteArray::fromHex("ff")};
        QCOMPARE(received, expected);
    }

    void longReadIsOneRequestServedFromOneValue()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        bus.control().SetMtu(23).waitForFinished();
        auto peripheral = createBluezPeripheral();
        QVERIFY(publish(*peripheral, QStringLiteral("Reader")));

        int reads = 0;
        connect(peripheral.get(), &BlePeripheral::readRequested, this, [&](const GattRequest &request) {
            ++reads;
            QCOMPARE(request.offset, 0);
            // Each read gets a value of its own; the pieces of one read must not mix them.
            const QByteArray value = QStringLiteral("read-%1:").arg(reads).toUtf8() + QByteArray(120, 'a' + reads);
            awaitTask(peripheral->respondToRead(request.id, value));
        });
        for (int round = 1; round <= 2; ++round) {
            auto reader = bus.phone({QStringLiteral("read"), QStringLiteral("Reader")});
            QVERIFY(reader->finish(30000));
            QCOMPARE(reader->process().exitCode(), 0);
            const QByteArray expected = QStringLiteral("read-%1:").arg(round).toUtf8() + QByteArray(120, 'a' + round);
            QCOMPARE(reader->lines(), QStringList{QString::fromUtf8(expected)});
            QCOMPARE(reads, round);
        }
    }

    void publishesAgainAfterBluezRestarts()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto peripheral = createBluezPeripheral();
        QVERIFY(publish(*peripheral, QStringLiteral("Phoenix")));
        connect(peripheral.get(), &BlePeripheral::readRequested, this, [&](const GattRequest &request) {
            awaitTask(peripheral->respondToRead(request.id, "back"));
        });

        bus.stopDaemon();
        QTRY_VERIFY(peripheral->state() == AdapterState::Unsupported);
        QVERIFY2(bus.startDaemon(), qPrintable(bus.error()));
        QTRY_VERIFY(peripheral->state() == AdapterState::PoweredOn);

        // Service and advertisement are registered again without being asked.
        auto reader = bus.phone({QStringLiteral("read"), QStringLiteral("Phoenix")});
        QVERIFY(reader->finish(30000));
        QCOMPARE(reader->process().exitCode(), 0);
        QCOMPARE(reader->lines(), QStringList{QStringLiteral("back")});
    }

    void publishesAgainWhenTheAdapterIsPluggedInAgain()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        auto peripheral = createBluezPeripheral();
        QVERIFY(publish(*peripheral, QStringLiteral("Dongle")));
        connect(peripheral.get(), &BlePeripheral::readRequested, this, [&](const GattRequest &request) {
            awaitTask(peripheral->respondToRead(request.id, "plugged"));
        });
        // A read first, so that the unplugged adapters have devices and a GATT tree to drop.
        auto before = bus.phone({QStringLiteral("read"), QStringLiteral("Dongle")});
        QVERIFY(before->finish(30000));
        QCOMPARE(before->process().exitCode(), 0);

        bus.control().SetAdapterPresent(QString(), false).waitForFinished();
        QTRY_VERIFY(peripheral->state() == AdapterState::Unsupported);
        // The advertising manager comes a moment after the adapter, as with bluetoothd.
        bus.control().SetAdapterPresent(QString(), true).waitForFinished();
        QTRY_VERIFY(peripheral->state() == AdapterState::PoweredOn);

        auto reader = bus.phone({QStringLiteral("read"), QStringLiteral("Dongle")});
        QVERIFY(reader->finish(30000));
        QCOMPARE(reader->process().exitCode(), 0);
        QCOMPARE(reader->lines(), QStringList{QStringLiteral("plugged")});
    }
};

QTEST_GUILESS_MAIN(BluezPeripheralTest)
#include "bluez_peripheral_test.moc"
