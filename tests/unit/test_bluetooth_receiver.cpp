// The Bluetooth receiver alone: a fake peripheral, a temporary save folder.
#include "app_fixture.h"
#include "saving_services.h"

#include "core/bluetooth_config.h"
#include "services/interface_language.h"
#include "services/receive/bluetooth_receiver.h"
#include "transfer/packets.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The receiver holds on to parts and language, so both are declared before it.
struct Receiving
{
    // Attaching waits for the constructor body because peripheral is declared after receiver and
    // does not exist earlier.
    Receiving() { receiver.attach(peripheral); }

    // Every write so far answered.
    bool allAnswered(int writes) { return waitFor([&] { return peripheral.writeAnswers.size() == writes; }); }

    SavingServices parts;
    InterfaceLanguage language{parts.settings};
    BluetoothReceiver receiver{parts.saveFolder, parts.incoming, parts.received, parts.folderFiles, parts.log,
                               parts.errorLine, language, parts.clock};
    FakeBlePeripheral peripheral;
};

} // namespace

class TestBluetoothReceiver final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerDataAndEndSaveTheFile()
    {
        Receiving receiving;
        // 300 + 4 = 304 bytes, the size the header announces. They travel as packets of 128 and
        // 176 bytes, numbered 0 and 1, so a lost, repeated or swapped part would show in the
        // content check.
        const QByteArray bytes = QByteArray(300, 'x') + "tail";
        receiving.peripheral.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("사진.jpg"), bytes.size())), transferId);
        receiving.peripheral.write(buildPacket(PacketType::Data, bytes.left(128), 0), transferId);
        receiving.peripheral.write(buildPacket(PacketType::Data, bytes.mid(128), 1), transferId);
        receiving.peripheral.write(buildPacket(PacketType::End, {}), transferId);
        QVERIFY(receiving.allAnswered(4));
        // A separate wait, because the answer to the End packet is not taken as proof that the
        // file is already saved and listed.
        QVERIFY(waitFor([&] { return !receiving.parts.received.recent().isEmpty(); }));

        const QString path = receiving.parts.folder() + QStringLiteral("/사진.jpg");
        QCOMPARE(receiving.parts.received.recent(), QList<ReceivedFile>({ReceivedFile{QStringLiteral("사진.jpg"), 304, path}}));
        QCOMPARE(fileContent(path), bytes);
        // The finished file is the only entry, so the partial one is gone.
        QCOMPARE(receiving.parts.namesOnDisk(), QStringList{QStringLiteral("사진.jpg")});
        QCOMPARE(messagesInOrder(receiving.parts.log),
                 QStringList({QStringLiteral("수신 시작: 사진.jpg (304 B)"), QStringLiteral("수신 완료: 사진.jpg")}));
        QVERIFY(!receiving.parts.errorLine.text());
    }

    // A malformed write saves nothing and changes nothing, yet the phone still gets its answer.
    void malformedWritesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QUuid>("characteristic");
        // Beginnings of the expected messages, in order; the parser's own wording may follow them.
        // An empty list means the write is refused without a log line.
        QTest::addColumn<QStringList>("log");
        QTest::newRow("header not JSON") << buildPacket(PacketType::Header, "{\"name\":") << transferId
                                          << QStringList{QStringLiteral("수신 헤더 읽기 실패: ")};
        QTest::newRow("header not an object") << buildPacket(PacketType::Header, "[1,2]") << transferId
                                               << QStringList{QStringLiteral("수신 헤더 읽기 실패: ")};
        QTest::newRow("header name a number") << buildPacket(PacketType::Header, "{\"name\":7,\"size\":1}") << transferId
                                               << QStringList{QStringLiteral("수신 헤더 읽기 실패: ")};
        QTest::newRow("unknown packet type") << buildPacket(static_cast<PacketType>(9), "data") << transferId << QStringList{};
        QTest::newRow("empty write") << QByteArray() << transferId << QStringList{};
        // A well-formed packet, refused for the UUID it is written to.
        QTest::newRow("another characteristic") << buildPacket(PacketType::End, {}) << serviceId << QStringList{};
    }

    void malformedWritesAreRefused()
    {
        QFETCH(QByteArray, value);
        QFETCH(QUuid, characteristic);
        QFETCH(QStringList, log);
        Receiving receiving;
        receiving.peripheral.write(value, characteristic);
        QVERIFY(receiving.allAnswered(1));

        const QStringList messages = messagesInOrder(receiving.parts.log);
        // Compared before the loop, so that messages[i] stays in range.
        QCOMPARE(messages.size(), log.size());
        for (qsizetype i = 0; i < log.size(); ++i)
            QVERIFY2(messages[i].startsWith(log[i]), qPrintable(messages[i]));
        QVERIFY(receiving.parts.received.recent().isEmpty());
        QVERIFY(receiving.parts.namesOnDisk().isEmpty());
        // No incoming name is set, so a bad header has not begun a transfer.
        QVERIFY(!receiving.parts.incoming.fileName());
    }

    // A link lost mid-file leaves no file, not even its partial one.
    void aDroppedLinkDiscardsTheFile()
    {
        Receiving receiving;
        receiving.peripheral.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("a.bin"), 1000)), transferId);
        // 100 of the announced 1000 bytes, the count the log line has to report below.
        receiving.peripheral.write(buildPacket(PacketType::Data, QByteArray(100, 'a')), transferId);
        // Both writes must be handled before the link drops; otherwise the byte count in the
        // message would depend on timing.
        QVERIFY(receiving.allAnswered(2));
        receiving.peripheral.dropLink();
        // The first message is the start of the transfer, the second its end. The error line is
        // read only after this wait.
        QVERIFY(waitFor([&] { return messagesInOrder(receiving.parts.log).size() == 2; }));

        QCOMPARE(messagesInOrder(receiving.parts.log).last(), QStringLiteral("수신 중단: a.bin (100 B 받음, 연결이 끊겨 폐기)"));
        QVERIFY(receiving.parts.errorLine.text());
        // Waited for on its own, since the partial file may disappear later than the message is
        // logged.
        QVERIFY(waitFor([&] { return receiving.parts.namesOnDisk().isEmpty(); }));
        QVERIFY(receiving.parts.received.recent().isEmpty());
    }
};

// Runs with a core application and its event loop, without a display.
QTEST_GUILESS_MAIN(TestBluetoothReceiver)
#include "test_bluetooth_receiver.moc"
