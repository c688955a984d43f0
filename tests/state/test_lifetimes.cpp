#include "network_namespace.h"
#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "app/application.h"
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

// The application deleted in the middle of each kind of wait: whatever resumes
// afterwards must stop without touching it (the sanitized build reports any
// touch), and what it had started on disk is cleaned up.
class LifetimesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletedDuringTheAutomaticStartWait()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.makeApp();
        state.start();
        state.shutdown();
        fixture.destroyApp(state);
        QTest::qWait(600); // the 400 ms timer fires into the deleted state
        QVERIFY(fixture.peripheral.isNull());
    }

    void deletedWhileASettingIsBeingWritten()
    {
        AppFixture fixture;
        fixture.preferences.holdWrites = true;
        Application &state = fixture.makeApp();
        state.start(); // the load waits for the device name to be stored
        fixture.destroyApp(state);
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
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.startLoaded();
        QVERIFY(waitFor([&] { return state.receiving().isReceiving(); }));
        state.receiving().stop();
        QVERIFY(waitFor([&] { return !state.receiving().isReceiving(); }));
        fixture.peripheral->holdCall = QStringLiteral("startAdvertising");
        state.receiving().start();
        QVERIFY(waitFor([&] { return fixture.peripheral->calls.last().startsWith(QStringLiteral("startAdvertising")); }));
        fixture.destroyApp(state); // the role goes with it and fails the held call
        QTest::qWait(50);
        QVERIFY(fixture.peripheral.isNull());
    }

    // A header waits for the save folder, which waits for a setting to be
    // written (the stored folder is back after the temporary one stood in).
    void deletedWhileAHeaderWaitsForTheSaveFolder()
    {
        AppFixture fixture;
        const QString drive = fixture.root.path() + QStringLiteral("/drive");
        QFile blocker(drive);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        fixture.preferences.values.insert(QStringLiteral("save_folder"), drive + QStringLiteral("/Corvane"));
        fixture.preferences.values.insert(QStringLiteral("receiver_device_name"), QStringLiteral("Desk"));
        Application &state = fixture.startLoaded();
        QVERIFY(state.saveFolder().isTemporary());
        QVERIFY(QFile::remove(drive));

        fixture.preferences.holdWrites = true;
        fixture.peripheral->write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("a.txt"), 3)), transferId);
        fixture.peripheral->write(buildPacket(PacketType::Data, "abc"), transferId);
        QCOMPARE(fixture.peripheral->writeAnswers.size(), 0);
        fixture.destroyApp(state);
        fixture.preferences.releaseWrites();
        QTest::qWait(50);
        QCOMPARE(folderEntries(drive + QStringLiteral("/Corvane")), QStringList());
        QCOMPARE(folderEntries(fixture.temporary() + QStringLiteral("/Corvane")), QStringList());
    }

    void deletedWhileAnUploadBodyArrives()
    {
        AppFixture fixture;
        fixture.network.interfaces = {{QStringLiteral("veth-test0"), {QHostAddress(QString::fromLatin1(kTestAddress))}}};
        Application &state = fixture.startLoaded();
        state.mode().choose(TransferMode::Fast);
        QVERIFY(waitFor([&] { return state.uploads().token().has_value(); }));
        const QString folder = *state.saveFolder().path();

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(state.uploads().endpoint()->port()));
        client.write("POST /upload HTTP/1.1\r\nhost: test\r\ncontent-length: 1000\r\nx-corvane-filename: half.bin\r\n"
                     "x-corvane-token: "
                     + state.uploads().token()->toLatin1() + "\r\n\r\n" + QByteArray(300, 'x'));
        QVERIFY(waitFor([&] { return state.incoming().progress() >= 0.3; }));
        QVERIFY(folderEntries(folder).first().startsWith(QStringLiteral(".corvane-partial-")));

        fixture.destroyApp(state);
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
