/*
 * Tests how transfers are shown to the user, on a real page with fakes behind it. The first test
 * records history entries directly and works through the tab by keyboard; the second runs a whole
 * send against the fake central, stops it midway to look at the progress line, then lets it end
 * and follows the closing message.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "core/bluetooth_config.h"
#include "services/history/transfer_history.h"
#include "ui/history_tab.h"
#include "ui/receive/receive_tab.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Offers the service id that the sender works with, so a send can go straight to it without a
// discovery first.
const DiscoveredPhone kGalaxy{QStringLiteral("00000000-0000-0000-0000-00000000beef"), QStringLiteral("Galaxy"), {serviceId}};

// Builds an entry with fixed size, time and address, so the tests can compare whole lines of text:
// 1536 bytes show as 1.5 KB. Received entries get an empty peer name, which is why their rows show
// the address. A failed one also carries its cause, LinkLost, shown as "the connection was lost".
TransferEvent entry(TransferDirection direction, const QString &name, TransferResult result, const QString &savedPath = {})
{
    TransferEvent event;
    event.direction = direction;
    event.peer = TransferPeer{direction == TransferDirection::Sent ? QStringLiteral("Galaxy (1234)") : QString(),
                              QStringLiteral("3c:7a:11:00:be:ef")};
    event.fileName = name;
    event.size = 1536;
    event.result = result;
    if (result == TransferResult::Failed)
        event.failure = TransferFailure{FailureCause::LinkLost, QString()};
    event.finishedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 35));
    event.savedPath = savedPath;
    return event;
}

} // namespace

// Each test makes its own fixture and page, so neither history nor language carries over.
class HistoryTabTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so the pages they open are built with the theme in place.
    void initTestCase() { theme::apply(*qApp); }

    void listsNewestFirstAndOpensFilesStillThere()
    {
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage &page = *shown.page;
        Application &app = page.application();
        const QString kept = *app.saveFolder().path() + QStringLiteral("/kept.jpg");
        // Only the file's existence matters here, so it stays empty.
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Recorded as gone, kept, cut; with the newest first, cut.bin is row 0, kept.jpg row 1 and
        // gone.jpg row 2. The path of gone.jpg names a file that does not exist, while cut.bin has
        // no path at all.
        app.history().record(entry(TransferDirection::Received, QStringLiteral("gone.jpg"), TransferResult::Done,
                                   QStringLiteral("/nowhere/gone.jpg")));
        app.history().record(entry(TransferDirection::Received, QStringLiteral("kept.jpg"), TransferResult::Done, kept));
        app.history().record(entry(TransferDirection::Received, QStringLiteral("cut.bin"), TransferResult::Failed));
        // Chosen after the entries were recorded, yet the rows below must read in English: their
        // text follows the current language.
        app.language().choose(Language::English);

        // Alt+4 reaches the tab, its list takes the focus.
        QTest::keyClick(&page, Qt::Key_4, Qt::AltModifier);
        // Tab indexes count from 0, so Alt+4 leads to 3.
        QTRY_COMPARE(page.tabBar()->currentIndex(), 3);
        HistoryTab &tab = *page.historyTab();
        QTRY_COMPARE(tab.model()->rowCount(), 3);
        QTRY_COMPARE(tab.model()->index(0).data().toString(),
                     QStringLiteral("cut.bin\nReceived · Failed: the connection was lost · 1.5 KB · 2026-12-16 09:35 · 3c:7a:11:00:be:ef"));
        // Screen readers get one line in another order, with the file name first and the peer
        // before the size.
        QCOMPARE(tab.model()->index(1).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("kept.jpg, Received, 3c:7a:11:00:be:ef, 1.5 KB, Done, 2026-12-16 09:35"));
        QCOMPARE(tab.list()->accessibleName(), QStringLiteral("History"));
        QCOMPARE(tab.clearButton()->accessibleName(), QStringLiteral("Clear history"));

        // Both spies listen to the page, so they show that a request from the tab gets through to
        // it.
        QSignalSpy opened(&page, &ReceiverHomePage::openFileRequested);
        QSignalSpy shownInFolder(&page, &ReceiverHomePage::showInFolderRequested);
        tab.list()->setFocus();
        // A failed file and a file that is gone cannot be opened.
        for (const int row : {0, 2}) {
            tab.list()->setCurrentIndex(tab.model()->index(row));
            QVERIFY(!tab.openButton()->isEnabled() && !tab.showInFolderButton()->isEnabled());
            // Return in the list is a second way to open a file, so it is tried as well as the
            // buttons; the count of 0 below covers both rows.
            QTest::keyClick(tab.list(), Qt::Key_Return);
        }
        QCOMPARE(opened.size(), 0);
        tab.list()->setCurrentIndex(tab.model()->index(1));
        QVERIFY(tab.openButton()->isEnabled());
        QTest::keyClick(tab.list(), Qt::Key_Return);
        // Space presses the button that has the key event, so one request of each kind is expected
        // from the two keys.
        QTest::keyClick(tab.showInFolderButton(), Qt::Key_Space);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), kept);
        QCOMPARE(shownInFolder.size(), 1);

        // Clear, by keyboard: the list and the recent list empty, the empty note shows.
        tab.clearButton()->setFocus();
        QTest::keyClick(tab.clearButton(), Qt::Key_Space);
        QVERIFY(app.history().entries().isEmpty());
        QTRY_VERIFY(tab.emptyLabel()->isVisible());
        QCOMPARE(tab.emptyLabel()->text(), QStringLiteral("No transfers yet."));
        QVERIFY(!tab.clearButton()->isEnabled());
    }

    void aSendShowsTheFileItIsOnAndHowItEnded()
    {
        AppFixture fixture;
        // Set before the page opens, so the central can start out powered on, as sending needs.
        fixture.initialCentralState = AdapterState::PoweredOn;
        ShownPage shown(fixture);
        ReceiverHomePage &page = *shown.page;
        Application &app = page.application();
        app.language().choose(Language::English);
        // Three small files in the save folder give the send a position to show, such as 2 of 3.
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
            QFile file(*app.saveFolder().path() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("abc");
        }
        // The files were written behind the application's back, so the list has to be read again
        // before selectAll() can pick them up.
        QVERIFY(finishes(app.folderFiles().refresh()));
        app.folderFiles().selectAll();
        FakeBleCentral &central = *fixture.central;
        // Held at the first packet of the second file.
        central.onWrite = [&](const QByteArray &) {
            if (central.written.size() == 3)
                central.holdCall = QStringLiteral("write");
        };
        app.sender().send(kGalaxy);
        StatusText &fileLine = *page.progressBlock()->fileLine();
        QTRY_COMPARE(fileLine.text(), QStringLiteral("b.txt · 2 of 3"));
        QVERIFY(fileLine.isVisible());
        QCOMPARE(fileLine.accessibleName(), fileLine.text());
        // The hook has done its work; it is removed first so that the remaining writes run without
        // it.
        central.onWrite = nullptr;
        central.release();

        QTRY_VERIFY(!app.sender().isSending());
        QTRY_COMPARE(page.endingLine()->text(), QStringLiteral("3 files sent to Galaxy"));
        QVERIFY(page.endingLine()->isVisible() && !fileLine.isVisible());
        // In the language chosen, and gone after a few seconds.
        app.language().choose(Language::Korean);
        QTRY_COMPARE(page.endingLine()->text(), QStringLiteral("Galaxy(으)로 파일 3개를 보냈습니다"));
        // The default limit of QTRY_VERIFY is 5 seconds; 10 leave room for a line that stays for
        // some seconds by design.
        QTRY_VERIFY_WITH_TIMEOUT(!page.endingLine()->isVisible(), 10000);
    }
};

// Creates the QApplication that qApp refers to in initTestCase().
QTEST_MAIN(HistoryTabTest)
#include "test_history_tab.moc"
