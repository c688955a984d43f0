/*
 * Sends three files from a phone process to the application and follows them through to the disk,
 * the list of recent files, the log and the window. The same test runs once per transfer mode, and
 * the mode decides which record the phone must read first and which log lines may appear. The bus
 * starts before the application, and the mode is chosen before the phone reads, since each step
 * relies on the one before.
 */
#include "launched_application.h"
#include "virtual_bluez_fixture.h"

#include "app_fixture.h"
#include "network_namespace.h"
#include "ui_support.h"
#include "app/main.h"
#include "ui/receive/receive_tab.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "app/window_control.h"
#include "services/transfer_mode_switch.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Returns the path so that a file can be written in the middle of a list. The file is closed, and
// so flushed, when the function returns.
QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

// The application as quintrel runs it (the same entry point, on the system
// platform), a phone in a corvane-phone process, and the virtual BlueZ between.
class ReceiveEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the test of the same name and runs that test once for each row.
    void phoneSendsThreeFiles_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("standard: packets") << false;
        QTest::newRow("fast: uploads to the namespace address") << true;
    }

    void phoneSendsThreeFiles()
    {
        QFETCH(bool, fast);
        // Declared before the application, so it is destroyed after it: the application never
        // outlives its bus.
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        LaunchedApplication application;
        QVERIFY(application.launch());
        QWidget *window = application.window.get();
        ReceiverHomePage *page = application.page;
        const QTemporaryDir &home = application.home;
        Application &state = page->application();
        // Bluetooth is on: receiving starts by itself.
        QTRY_VERIFY_WITH_TIMEOUT(state.receiving().isReceiving(), 15000);
        // A missing name becomes an empty string and fails the next check, without reading an
        // empty optional.
        const QString name = state.receiving().deviceName().value_or(QString());
        QVERIFY(name.startsWith(QStringLiteral("Corvane Receiver-")));

        if (fast)
            QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        auto read = bus.phone({QStringLiteral("read"), name});
        QVERIFY(read->finish(30000));
        QCOMPARE(read->process().exitCode(), 0);
        if (fast) {
            // The record has to offer the test address of the namespace, followed by a colon and a
            // port.
            QVERIFY2(read->lines().value(0).contains(QStringLiteral("\"url\":\"http://%1:").arg(QLatin1String(kTestAddress))),
                     qPrintable(read->lines().join(u'\n')));
        } else {
            QVERIFY2(read->lines().contains(QStringLiteral("{\"mode\":\"standard\"}")), qPrintable(read->lines().join(u'\n')));
        }

        QTemporaryDir outbox;
        // One mebibyte, filled as 262,144 numbers of four bytes. The fixed seed gives the same
        // content on every run, so a failure can be repeated.
        QByteArray big(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        const QByteArray korean = QStringLiteral("안녕하세요, 파일입니다.\n").toUtf8();
        // An empty file, a large one and one with Korean in its name and text. The order matters:
        // the list of recent files is checked against it below.
        const QStringList files{writeFile(outbox.filePath(QStringLiteral("empty.txt")), {}),
                                writeFile(outbox.filePath(QStringLiteral("big.bin")), big),
                                writeFile(outbox.filePath(QStringLiteral("한글 메모.txt")), korean)};
        QStringList sendArguments{QStringLiteral("send"), name};
        if (fast)
            sendArguments.append(QStringLiteral("--fast"));
        auto send = bus.phone(sendArguments + files);

        if (!fast) {
            // Only the standard row stops here, to take a picture while the large file is more
            // than 30 percent in.
            QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("big.bin") && state.incoming().progress() > 0.3; }, 60000));
            saveScreenshot(*window, QStringLiteral("e2e_receive_mid_transfer"));
        }
        QVERIFY(send->finish(180000));
        QVERIFY2(send->process().exitCode() == 0, qPrintable(send->lines().join(u'\n') + QString::fromUtf8(send->process().readAllStandardError())));
        // The phone can exit before the receiver has listed the last file, so the count is
        // retried. The positions read below exist only once it is 3.
        QTRY_COMPARE(state.receivedFiles().recent().size(), 3);

        const QString folder = home.path() + QStringLiteral("/Documents/Corvane/");
        QCOMPARE(fileContent(folder + QStringLiteral("empty.txt")), QByteArray());
        // Comparing digests of 32 bytes keeps a mismatch from dealing with a megabyte of content.
        QCOMPARE(QCryptographicHash::hash(fileContent(folder + QStringLiteral("big.bin")), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(big, QCryptographicHash::Sha256));
        QCOMPARE(fileContent(folder + QStringLiteral("한글 메모.txt")), korean);

        // The newest file comes first, so the one sent last is at 0 and the empty one, sent first,
        // at 2.
        QCOMPARE(state.receivedFiles().recent().at(0).name, QStringLiteral("한글 메모.txt"));
        QCOMPARE(state.receivedFiles().recent().at(1), (ReceivedFile{QStringLiteral("big.bin"), big.size(), folder + QStringLiteral("big.bin")}));
        QCOMPARE(state.receivedFiles().recent().at(2), (ReceivedFile{QStringLiteral("empty.txt"), 0, folder + QStringLiteral("empty.txt")}));
        const QString log = state.log().lines().join(u'\n');
        // The fast row also requires that no line announces a packet transfer, which shows that
        // the files did not come the standard way. The phone prints one "uploaded" line per file,
        // hence 3.
        if (fast) {
            QVERIFY(log.contains(QStringLiteral("고속 수신 완료: 한글 메모.txt")));
            QVERIFY(!log.contains(QStringLiteral("수신 시작: ")));
            QCOMPARE(send->linesStartingWith(QStringLiteral("uploaded ")).size(), 3);
        } else {
            // The log shows the size in units of 1024, so 1,048,576 bytes appear as "1.0 MB".
            QVERIFY(log.contains(QStringLiteral("수신 시작: big.bin (1.0 MB)")));
            QVERIFY(log.contains(QStringLiteral("수신 완료: 한글 메모.txt")));
            QVERIFY(log.contains(QStringLiteral("일반 Bluetooth 수신 모드를 모바일 앱에 전달했습니다.")));
        }
        // The page may follow the state a little later, so the name in its first row is retried
        // before the picture is taken.
        QTRY_COMPARE(page->receiveTab()->recentRows().at(0)->name(), QStringLiteral("한글 메모.txt"));
        saveScreenshot(*window, fast ? QStringLiteral("e2e_receive_fast_after") : QStringLiteral("e2e_receive_after"));
    }
};

// Written out because QTEST_MAIN would create the application object before the namespace could be
// entered.
int main(int argc, char **argv)
{
    // Fast mode hands out the first address of the machine: here a test address of a namespace of its own.
    enterTestNetworkNamespace(argc, argv);
    QApplication application(argc, argv);
    ReceiveEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_receive_end_to_end.moc"
