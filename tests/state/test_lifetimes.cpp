#include "network_namespace.h"
#include "page_fixture.h"

#include "core/bluetooth_config.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "transfer/packets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The page state deleted in the middle of each kind of wait: whatever resumes
// afterwards must stop without touching it (the sanitized build reports any
// touch), and what it had started on disk is cleaned up.
class LifetimesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletedDuringTheAutomaticStartWait()
    {
        PageFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ReceiverHomePageState &state = fixture.makeState();
        state.initState();
        state.dispose();
        fixture.destroyState(state);
        QTest::qWait(600); // the 400 ms timer fires into the deleted state
        QVERIFY(fixture.peripheral.isNull());
    }

    void deletedWhileASettingIsBeingWritten()
    {
        PageFixture fixture;
        fixture.preferences.holdWrites = true;
        ReceiverHomePageState &state = fixture.makeState();
        state.initState(); // the load waits for the device name to be stored
        fixture.destroyState(state);
        fixture.preferences.releaseWrites();
        QVERIFY(waitFor([&] { return fixture.preferences.writes == 1; }));
        QTest::qWait(50);
        // The write under way finished; the load went no further.
        QVERIFY(fixture.preferences.values.contains(QStringLiteral("receiver_device_name")));
        QVERIFY(!fixture.preferences.values.contains(QStringLiteral("save_folder")));
        QCOMPARE(fixture.preferences.writes, 1);
    }

    void deletedWhileABluetoothCallIsPending()
    {
        PageFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ReceiverHomePageState &state = fixture.mountLoaded();
        QVERIFY(waitFor([&] { return state.isReceiving; }));
        state.stopReceiving();
        QVERIFY(waitFor([&] { return !state.isReceiving; }));
        fixture.peripheral->holdCall = QStringLiteral("startAdvertising");
        state.startReceiving();
        QVERIFY(waitFor([&] { return fixture.peripheral->calls.last().startsWith(QStringLiteral("startAdvertising")); }));
        fixture.destroyState(state); // the role goes with it and fails the held call
        QTest::qWait(50);
        QVERIFY(fixture.peripheral.isNull());
    }

    // A header waits for the save folder, which waits for a setting to be
    // written (the stored folder is back after the temporary one stood in).
    void deletedWhileAHeaderWaitsForTheSaveFolder()
    {
        PageFixture fixture;
        const QString drive = fixture.root.path() + QStringLiteral("/drive");
        QFile blocker(drive);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        fixture.preferences.values.insert(QStringLiteral("save_folder"), drive + QStringLiteral("/Corvane"));
        fixture.preferences.values.insert(QStringLiteral("receiver_device_name"), QStringLiteral("Desk"));
        ReceiverHomePageState &state = fixture.mountLoaded();
        QVERIFY(state.saveFolderIsTemporary);
        QVERIFY(QFile::remove(drive));

        fixture.preferences.holdWrites = true;
        fixture.peripheral->write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("a.txt"), 3)), transferId);
        fixture.peripheral->write(buildPacket(PacketType::Data, "abc"), transferId);
        QCOMPARE(fixture.peripheral->writeAnswers.size(), 0);
        fixture.destroyState(state);
        fixture.preferences.releaseWrites();
        QTest::qWait(50);
        QCOMPARE(folderEntries(drive + QStringLiteral("/Corvane")), QStringList());
        QCOMPARE(folderEntries(fixture.temporary() + QStringLiteral("/Corvane")), QStringList());
    }

    void deletedWhileAnUploadBodyArrives()
    {
        PageFixture fixture;
        fixture.network.interfaces = {{QStringLiteral("veth-test0"), {QHostAddress(QString::fromLatin1(kTestAddress))}}};
        ReceiverHomePageState &state = fixture.mountLoaded();
        state.setTransferMode(QStringLiteral("fast"));
        QVERIFY(waitFor([&] { return state.wifiToken.has_value(); }));
        const QString folder = *state.saveFolderPath;

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(state.wifiUploadUri->port()));
        client.write("POST /upload HTTP/1.1\r\nhost: test\r\ncontent-length: 1000\r\nx-corvane-filename: half.bin\r\n"
                     "x-corvane-token: "
                     + state.wifiToken->toLatin1() + "\r\n\r\n" + QByteArray(300, 'x'));
        QVERIFY(waitFor([&] { return state.receiveProgress >= 0.3; }));
        QVERIFY(folderEntries(folder).first().startsWith(QStringLiteral(".corvane-partial-")));

        fixture.destroyState(state);
        QVERIFY(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        client.write(QByteArray(700, 'y')); // the rest of the body finds nobody
        QTest::qWait(50);
        QCOMPARE(folderEntries(folder), QStringList());
    }
};

int main(int argc, char **argv)
{
    enterTestNetworkNamespace(argc, argv);
    QCoreApplication application(argc, argv);
    LifetimesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lifetimes.moc"
