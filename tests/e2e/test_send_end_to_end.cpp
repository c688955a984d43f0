/*
 * Runs the whole application against a phone process on a virtual BlueZ bus and checks a send from
 * both ends. Each test starts the bus, then the phone, then the application, and drives the send
 * through the real widgets. What arrived is judged by the phone's output lines and the files in
 * its inbox, what was sent by the application's state and history. The waits between steps matter:
 * every step relies on something the one before sets up asynchronously.
 */
#include "launched_application.h"
#include "network_namespace.h"
#include "virtual_bluez_fixture.h"

#include "app_fixture.h"
#include "ui_support.h"
#include "app/main.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "platform/environment.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/history/transfer_history.h"
#include "services/send/send_job.h"
#include "services/send/sender.h"
#include "ui/history_tab.h"
#include "ui/send/phone_sheet.h"
#include "ui/send/send_tab.h"
#include "ui/shared_widgets.h"
#include "ui/wifi/transfer_mode_selector.h"
#include "app/window_control.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Given to the phone process as its name, then expected as the row label in the sheet and as the
// peer name in the history. The ending line compared below spells the same name out, so the two
// change together.
const QString kPhoneName = QStringLiteral("Test phone");

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The sheet's row of the phone, once the scan shows it.
PhoneDeviceRow *shownRow(const PhoneSheet &sheet, const QString &label)
{
    // A hidden row does not count, because the caller clicks the result with the mouse. The null
    // result for "not yet" keeps the caller's QTRY_VERIFY polling.
    for (PhoneDeviceRow *candidate : sheet.rows())
        if (candidate->isVisible() && candidate->label() == label)
            return candidate;
    return nullptr;
}

} // namespace

// The application as quintrel runs it (the same entry point, on the system
// platform) sends to a phone in a `corvane-phone receive` process over the
// virtual BlueZ; fast mode uploads over the network of this test's own
// namespace.
class SendEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appSendsThreeFiles_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("standard") << false;
        QTest::newRow("fast") << true;
    }
    void appSendsThreeFiles()
    {
        QFETCH(bool, fast);
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        QTemporaryDir inbox;
        QStringList phoneArguments{QStringLiteral("receive"), QStringLiteral("--name"), kPhoneName, QStringLiteral("--dir"), inbox.path()};
        if (fast)
            phoneArguments << QStringLiteral("--fast") << QStringLiteral("--address") << QString::fromLatin1(kTestAddress);
        auto phone = bus.phone(phoneArguments);
        // The application is launched only after the phone reports that it is receiving, so the
        // scan later on has a phone to find.
        QTRY_VERIFY_WITH_TIMEOUT(!phone->linesStartingWith(QStringLiteral("receiving")).isEmpty(), 20000);

        LaunchedApplication application;
        QVERIFY(application.launch());
        QWidget *window = application.window.get();
        ReceiverHomePage *page = application.page;
        Application &state = page->application();
        // The save folder's path is an optional that is dereferenced further down, so nothing may
        // touch the folder before this wait has passed.
        QTRY_VERIFY_WITH_TIMEOUT(state.saveFolder().path().has_value() && state.receiving().isReceiving(), 15000);

        // Three files in the workspace: empty, 3 MiB of random bytes, a Korean name with blanks.
        QByteArray big(3 * 1024 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run. 3 MiB is 3145728 bytes, or 786432
        // quint32 values, so the fill covers the uninitialized buffer exactly.
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        const QByteArray korean = QStringLiteral("보내는 메모입니다.\n").toUtf8();
        const QList<std::pair<QString, QByteArray>> files{{QStringLiteral("empty.txt"), QByteArray()},
                                                          {QStringLiteral("big.bin"), big},
                                                          {QStringLiteral("한글 메모 파일.txt"), korean}};
        for (const auto &[name, content] : files) {
            // The QFile is destroyed at the end of each round, which flushes and closes it; all
            // three files are complete on disk before the refresh below.
            QFile file(*state.saveFolder().path() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }

        // As a user would: the send tab, refresh, select all, the mode, send, the phone.
        page->tabBar()->setCurrentIndex(1);
        SendTab *tab = page->sendTab();
        tab->refreshButton()->click();
        QTRY_COMPARE(state.folderFiles().files().size(), 3);
        tab->selectAllButton()->click();
        QTRY_VERIFY(tab->sendButton()->isEnabled());
        if (fast) {
            page->modeSelector()->option(TransferMode::Fast)->click();
            // Choosing fast mode only starts the preparation; the upload token turns up later, and
            // sending waits for it.
            QTRY_VERIFY(state.uploads().token().has_value());
        }
        tab->sendButton()->click();
        QTRY_VERIFY(page->phoneSheet());
        PhoneSheet *sheet = page->phoneSheet();
        PhoneDeviceRow *row = nullptr;
        // The assignment inside the condition is meant: each poll looks the row up again, and the
        // last lookup leaves the row for the click below. The extra parentheses keep it one macro
        // argument.
        QTRY_VERIFY_WITH_TIMEOUT((row = shownRow(*sheet, kPhoneName)), 20000);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(state.sender().isSending());

        if (!fast) {
            // The job is tested for null on each poll before its progress is read. Only the
            // standard row stops here for a picture during the transfer.
            QVERIFY(waitFor([&] { return state.sender().job() && state.sender().job()->progress() > 0.2; }, 60000));
            saveScreenshot(*window, QStringLiteral("e2e_send_mid_transfer"));
        }
        QVERIFY(waitFor([&] { return phone->linesStartingWith(QStringLiteral("RECEIVED")).size() == 3; }, 120000));
        // The phone counting three files does not mean that the sender has finished its own side,
        // so its end is awaited separately before the ending line and the log are read.
        QVERIFY(waitFor([&] { return !state.sender().isSending(); }, 10000));
        QTRY_COMPARE(page->endingLine()->text(), QStringLiteral("Test phone(으)로 파일 3개를 보냈습니다"));

        // In the list's order: by path.
        QCOMPARE(phone->linesStartingWith(QStringLiteral("RECEIVED")),
                 (QStringList{QStringLiteral("RECEIVED big.bin %1").arg(big.size()), QStringLiteral("RECEIVED empty.txt 0"),
                              QStringLiteral("RECEIVED 한글 메모 파일.txt %1").arg(korean.size())}));
        // The phone's lines above prove names and sizes only; this compares the bytes that reached
        // its folder.
        for (const auto &[name, content] : files)
            QCOMPARE(sha256(fileContent(inbox.filePath(name))), sha256(content));
        const QString log = state.log().lines().join(u'\n');
        QVERIFY(log.contains(QStringLiteral("선택 파일 전송 완료: 3개")));
        // The file name is needed in the standard text: "파일 전송 완료" alone is also part of the
        // summary line "선택 파일 전송 완료: 3개" and would match in both modes. The check after it makes
        // sure that the other mode's path was not taken as well.
        QVERIFY(log.contains(fast ? QStringLiteral("고속 HTTP 전송 완료: big.bin") : QStringLiteral("파일 전송 완료: big.bin")));
        QVERIFY(!log.contains(fast ? QStringLiteral("파일 전송 시작") : QStringLiteral("고속 HTTP")));
        saveScreenshot(*window, fast ? QStringLiteral("e2e_send_fast_after") : QStringLiteral("e2e_send_after"));

        // The history file, as the next start reads it, has the three, newest first.
        QVERIFY(finishes(state.history().written()));
        // A second history object reads the file from disk, so the entries come from what was
        // stored and not from the running application's memory. That is why the pending write is
        // awaited first.
        TransferHistory nextStart(TransferHistory::defaultFilePath(SystemEnvironment()));
        // Guards the checks below against reading a history outside the test's own home.
        QVERIFY(nextStart.filePath().startsWith(application.home.path()));
        QVERIFY(finishes(nextStart.load()));
        QStringList sent;
        for (const TransferEvent &event : nextStart.entries()) {
            QCOMPARE(event.direction, TransferDirection::Sent);
            QCOMPARE(event.result, TransferResult::Done);
            QCOMPARE(event.mode, fast ? TransferMode::Fast : TransferMode::Standard);
            QCOMPARE(event.peer.name, kPhoneName);
            sent.append(event.fileName);
        }
        // The phone received big.bin, empty.txt and the Korean name in that order, so newest first
        // is the reverse. The last entry is therefore big.bin, whose size is compared next.
        QCOMPARE(sent, (QStringList{QStringLiteral("한글 메모 파일.txt"), QStringLiteral("empty.txt"), QStringLiteral("big.bin")}));
        QCOMPARE(nextStart.entries().last().size, big.size());
    }

    // As "quintrel FILE" hands a file over: one from outside the workspace
    // folder goes to the phone as it lies, and the next start still lists it.
    void aFileFromElsewhereIsSentAndRememberedAfterARestart()
    {
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        QTemporaryDir inbox;
        auto phone = bus.phone({QStringLiteral("receive"), QStringLiteral("--name"), kPhoneName, QStringLiteral("--dir"), inbox.path()});
        QTRY_VERIFY_WITH_TIMEOUT(!phone->linesStartingWith(QStringLiteral("receiving")).isEmpty(), 20000);

        LaunchedApplication application;
        QVERIFY(application.launch());
        // A pointer and not a reference, because the relaunch below brings a new Application and
        // this has to be pointed at it.
        Application *state = &application.root->application();
        QTRY_VERIFY_WITH_TIMEOUT(state->saveFolder().path().has_value() && state->receiving().isReceiving(), 15000);

        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(QStringLiteral("회의록 draft.txt"));
        const QByteArray content = QByteArray("minutes of the meeting\n").repeated(500);
        {
            // The block closes the file before its path is handed over, so all 11500 bytes (23
            // times 500) are on disk by then.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Opening a file does the user's steps by itself: it switches to the send tab, selects the
        // path and brings up the phone sheet. No refresh or send button is clicked here.
        application.root->openFiles({path});
        QTRY_COMPARE(application.page->tabBar()->currentIndex(), 1);
        QCOMPARE(state->folderFiles().selected(), QStringList{path});
        QTRY_VERIFY(application.page->phoneSheet());
        PhoneSheet *sheet = application.page->phoneSheet();
        PhoneDeviceRow *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = shownRow(*sheet, kPhoneName)), 20000);
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(waitFor([&] { return !phone->linesStartingWith(QStringLiteral("RECEIVED")).isEmpty(); }, 60000));
        QVERIFY(waitFor([&] { return !state->sender().isSending(); }, 10000));
        QCOMPARE(sha256(fileContent(inbox.filePath(QStringLiteral("회의록 draft.txt")))), sha256(content));
        // Sent from where it lies: nothing was copied into the workspace folder.
        QVERIFY(!QFile::exists(*state->saveFolder().path() + QStringLiteral("/회의록 draft.txt")));
        QVERIFY(finishes(state->history().written()));

        QVERIFY(application.relaunch());
        // Taken again from the new root; the pointer from before the relaunch must not be used any
        // more.
        state = &application.root->application();
        // The history is loaded after the launch, so the entry may take a moment to show up.
        QTRY_VERIFY_WITH_TIMEOUT(!state->history().entries().isEmpty(), 10000);
        const TransferEvent &remembered = state->history().entries().first();
        QCOMPARE(remembered.direction, TransferDirection::Sent);
        QCOMPARE(remembered.result, TransferResult::Done);
        QCOMPARE(remembered.fileName, QStringLiteral("회의록 draft.txt"));
        QCOMPARE(remembered.size, content.size());
        QCOMPARE(remembered.peer.name, kPhoneName);
        // And the History tab shows it.
        application.page->tabBar()->setCurrentIndex(3);
        QTRY_VERIFY(application.page->historyTab()->model()->rowCount() > 0);
        QVERIFY(application.page->historyTab()->model()->index(0).data().toString().contains(QStringLiteral("회의록 draft.txt")));
    }
};

int main(int argc, char **argv)
{
    // Comes before QApplication and the test object, so that the sockets and child processes they
    // create belong to the namespace.
    enterTestNetworkNamespace(argc, argv);
    QApplication application(argc, argv);
    SendEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_send_end_to_end.moc"
