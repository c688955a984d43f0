/*
 * Walks the page through its main states and saves pictures of them in four languages; few values
 * are compared. One long run goes from the Bluetooth check through receiving, fast mode, sending
 * and the log to the history, and a state builds on what the previous one left in the application.
 * A second run sends drag and drop events to the page by hand. The language is chosen and
 * confirmed before a picture is taken, so that its file name and its texts agree.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "ui/receive/receive_tab.h"
#include "ui/drop_hint.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "services/history/transfer_ending_line.h"
#include "services/history/transfer_history.h"
#include "storage/incoming_transfer.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <QUrl>

using namespace corvane;
using namespace corvane::testing;

// A picture of each main state in every language at the smallest and the
// usual window size, for review under <build>/screenshots/ (screen_*).
class ScreensTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp); }

    void everyStateInEveryLanguage_data()
    {
        // The size serves twice: for the window and for the end of a picture's name, so the two
        // runs do not overwrite each other.
        QTest::addColumn<QSize>("size");
        QTest::newRow("380x640") << QSize(380, 640);
        QTest::newRow("420x760") << QSize(420, 760);
    }

    void everyStateInEveryLanguage()
    {
        QFETCH(QSize, size);
        AppFixture fixture;
        fixture.network.wifiName = QStringLiteral("Studio 5G");
        const auto page = openPage(fixture);
        page->resize(size);
        page->show();
        Application &state = page->application();
        QVERIFY(waitFor([&] { return state.saveFolder().path().has_value(); }));
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        // Names come out as in screen_1_checking_ko_380x640. The short wait lets the page repaint
        // after a language change; the language code in the name is read back from the
        // application, not taken from the loop variable.
        const auto shoot = [&](const QString &name) {
            QTest::qWait(40);
            saveScreenshot(*page, QStringLiteral("screen_") + name + QLatin1Char('_') + languageCode(state.language().language()) + suffix);
        };
        const QStringList languages{QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh")};

        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            // The change is polled for, since it need not have taken effect when choose() returns.
            QTRY_COMPARE(languageCode(state.language().language()), language);
            page->tabBar()->setCurrentIndex(0);
            shoot(QStringLiteral("1_checking"));
        }

        // Until here the fixture's peripheral has kept its starting state, which is what the
        // checking pictures show.
        fixture.peripheral->setState(AdapterState::PoweredOff);
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            shoot(QStringLiteral("2_bluetooth_off"));
        }

        fixture.peripheral->setState(AdapterState::PoweredOn);
        // Powering on leads to receiving by way of the event loop, so the next state waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(state.receiving().isReceiving(), 5000);
        // A deep folder, to show how the folder bar cuts a long path.
        const QString deep = fixture.root.path() + QStringLiteral("/home/minji/Documents/Projects/2026/Client deliverables/Corvane");
        QVERIFY(QDir().mkpath(deep));
        // The same path twice means that the wanted folder is also the one in use, so no temporary
        // folder has to be announced.
        state.saveFolder().adopt(deep, deep);
        state.receivedFiles().add(ReceivedFile{QStringLiteral("notes.txt"), 812, QStringLiteral("/tmp/notes.txt")});
        state.receivedFiles().add(ReceivedFile{QStringLiteral("Quarterly report for the board meeting final v3.pdf"), 2'480'112,
                                               QStringLiteral("/tmp/q.pdf")});
        state.receivedFiles().add(ReceivedFile{QStringLiteral("IMG_20261216_093512.jpg"), 4'212'345, QStringLiteral("/tmp/i.jpg")});
        // 48 MiB are announced and four steps of 3 MiB arrive, so the pictures show 12 MiB, a
        // quarter of the file.
        IncomingTransfer holiday(QStringLiteral("holiday video from the summer trip.mp4"), 48 * 1024 * 1024);
        state.incoming().showBluetooth(QStringLiteral("phone"), holiday);
        for (int step = 1; step <= 4; ++step) {
            // A rate needs bytes over time: 3 MiB after each 250 ms gives something near 12 MiB/s.
            // The transfer is shown again after each append, so that the display gets the new
            // count.
            QTest::qWait(250);
            holiday.append(QByteArray(3 * 1024 * 1024, 'v'));
            state.incoming().showBluetooth(QStringLiteral("phone"), holiday);
        }
        QTRY_VERIFY(page->progressBlock()->rateLabel()->isVisible());
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            shoot(QStringLiteral("3_receiving"));
        }

        state.mode().choose(TransferMode::Fast);
        QTRY_COMPARE(state.mode().mode(), TransferMode::Fast);
        // Takes the half-received video off the page, or it would stay in the fast mode pictures.
        state.incoming().clear();
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            shoot(QStringLiteral("4_fast_mode"));
        }

        page->tabBar()->setCurrentIndex(1);
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("Scanned contract with all the signatures (2).pdf"),
                                    QStringLiteral("photo.jpg")}) {
            QFile file(deep + QLatin1Char('/') + name);
            // Opening for writing creates an empty file; it closes when the variable goes out of
            // scope, ahead of the refresh.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(finishes(state.folderFiles().refresh()));
        // One file of three is ticked, so both kinds of row are in the picture.
        state.folderFiles().toggle(deep + QStringLiteral("/photo.jpg"), true);
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            shoot(QStringLiteral("5_send"));
        }

        page->tabBar()->setCurrentIndex(2);
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            shoot(QStringLiteral("6_log"));
        }
        // The history: both directions, every ending; the last send's line under the progress block.
        const auto recorded = [&](TransferDirection direction, const QString &name, qint64 bytes, TransferResult result,
                                  std::optional<FailureCause> cause, int minutesAgo) {
            TransferEvent event;
            event.direction = direction;
            // The direction decides the mode and the peer: sent files go in fast mode to a named
            // phone, received ones come in standard mode from a peer with an empty name and just
            // an id.
            event.mode = direction == TransferDirection::Sent ? TransferMode::Fast : TransferMode::Standard;
            event.peer = direction == TransferDirection::Sent ? TransferPeer{QStringLiteral("Galaxy S24 (1234)"), QStringLiteral("aa")}
                                                              : TransferPeer{QString(), QStringLiteral("3C:7A:11:08:BE:EF")};
            event.fileName = name;
            event.size = bytes;
            event.result = result;
            if (cause)
                event.failure = TransferFailure{*cause, QString()};
            // Times count back from a fixed 18:00, not from the present, so pictures taken on
            // different days match: 300 minutes gives 13:00, 2 gives 17:58.
            event.finishedAt = QDateTime(QDate(2026, 12, 16), QTime(18, 0)).addSecs(-60 * minutesAgo);
            // A saved path belongs to a file that was received and completed; the other records
            // carry an empty one.
            event.savedPath = result == TransferResult::Done && direction == TransferDirection::Received ? deep + QLatin1Char('/') + name
                                                                                                          : QString();
            state.history().record(event);
        };
        recorded(TransferDirection::Received, QStringLiteral("IMG_20261216_093512.jpg"), 4'212'345, TransferResult::Done, {}, 300);
        recorded(TransferDirection::Received, QStringLiteral("holiday video from the summer trip.mp4"), 12'582'912,
                 TransferResult::Failed, FailureCause::LinkLost, 240);
        recorded(TransferDirection::Sent, QStringLiteral("Scanned contract with all the signatures (2).pdf"), 1'048'576,
                 TransferResult::Cancelled, {}, 60);
        recorded(TransferDirection::Sent, QStringLiteral("a.txt"), 812, TransferResult::Done, {}, 2);
        recorded(TransferDirection::Sent, QStringLiteral("photo.jpg"), 2'480'112, TransferResult::Done, {}, 1);
        SendRunEnding ending;
        ending.peer = TransferPeer{QStringLiteral("Galaxy S24 (1234)"), QStringLiteral("aa")};
        // Both files were sent: the two completed records above, a.txt and photo.jpg.
        ending.fileCount = ending.sentCount = 2;
        page->tabBar()->setCurrentIndex(3);
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            // Set again in each turn once the language is in effect, so the line is there for the
            // picture in that language.
            state.endingLine().showSendRun(ending);
            shoot(QStringLiteral("7_history"));
        }
        // Every language still fits the window's width.
        QVERIFY(page->minimumSizeHint().width() <= 380);
    }

    // Files dragged over the window from elsewhere, then dropped: the hint
    // over the page, and the send list with them (screen_7_drop_*, screen_8_send_outside_*).
    void filesDroppedFromElsewhereInEveryLanguage()
    {
        AppFixture fixture;
        const auto page = openPage(fixture);
        page->resize(420, 760);
        page->show();
        Application &state = page->application();
        QVERIFY(waitFor([&] { return state.saveFolder().path().has_value(); }));
        // A file of the folder's own, so that the pictures show the dropped files next to one that
        // was there already.
        QFile own(*state.saveFolder().path() + QStringLiteral("/notes.txt"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        QVERIFY(finishes(state.folderFiles().refresh()));
        page->tabBar()->setCurrentIndex(1);

        const QString downloads = fixture.root.path() + QStringLiteral("/home/minji/Downloads");
        QVERIFY(QDir().mkpath(downloads));
        QList<QUrl> urls;
        for (const QString &name : {QStringLiteral("boarding pass.pdf"), QStringLiteral("IMG_0042.HEIC"), QStringLiteral("slides.key")}) {
            QFile file(downloads + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            urls << QUrl::fromLocalFile(file.fileName());
        }
        // The events below keep a pointer to this object and do not copy it, so it has to outlive
        // them.
        QMimeData dragged;
        dragged.setUrls(urls);
        const QStringList languages{QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh")};
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            // The point is the middle of the 420x760 window.
            QDragEnterEvent enter(QPoint(210, 380), Qt::CopyAction | Qt::LinkAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            // sendEvent() delivers before it returns, so the hint can be checked at once, without
            // polling.
            QApplication::sendEvent(page.get(), &enter);
            QVERIFY(page->dropHint()->isVisible());
            QTest::qWait(40);
            saveScreenshot(*page, QStringLiteral("screen_7_drop_") + language + QStringLiteral("_420x760"));
            QDragLeaveEvent leave;
            // The leave ends this hover, so the next language begins with a fresh enter.
            QApplication::sendEvent(page.get(), &leave);
        }
        // A drop follows an enter: Qt hands it to the widget that took the enter.
        QDragEnterEvent enter(QPoint(210, 380), Qt::CopyAction | Qt::LinkAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &enter);
        QDropEvent drop(QPointF(210, 380), Qt::CopyAction | Qt::LinkAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &drop);
        // The three dropped files are selected; notes.txt, which was merely listed, is not.
        QTRY_COMPARE(state.folderFiles().selected().size(), 3);
        for (const QString &language : languages) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            QTest::qWait(40);
            saveScreenshot(*page, QStringLiteral("screen_8_send_outside_") + language + QStringLiteral("_420x760"));
        }
    }
};

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
