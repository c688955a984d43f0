#include "page_fixture.h"
#include "ui_support.h"

#include "pages/receiver_home_page/receive/receive_tab.h"
#include "pages/receiver_home_page/receiver_home_page.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "pages/receiver_home_page/theme.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>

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
        QTest::addColumn<QSize>("size");
        QTest::newRow("380x640") << QSize(380, 640);
        QTest::newRow("420x760") << QSize(420, 760);
    }

    void everyStateInEveryLanguage()
    {
        QFETCH(QSize, size);
        PageFixture fixture;
        fixture.network.wifiName = QStringLiteral("Studio 5G");
        auto *page = new ReceiverHomePage(fixture.platform()); // kept: its state must outlive suspended work
        page->resize(size);
        page->show();
        ReceiverHomePageState &state = page->state();
        QVERIFY(waitFor([&] { return state.saveFolderPath.has_value(); }));
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        const auto shoot = [&](const QString &name) {
            QTest::qWait(40);
            saveScreenshot(*page, QStringLiteral("screen_") + name + QLatin1Char('_') + state.languageCode + suffix);
        };
        const QStringList languages{QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh")};

        for (const QString &language : languages) {
            state.setLanguage(language);
            QTRY_COMPARE(state.languageCode, language);
            page->tabBar()->setCurrentIndex(0);
            shoot(QStringLiteral("1_checking"));
        }

        fixture.peripheral->setState(AdapterState::PoweredOff);
        for (const QString &language : languages) {
            state.setLanguage(language);
            QTRY_COMPARE(state.languageCode, language);
            shoot(QStringLiteral("2_bluetooth_off"));
        }

        fixture.peripheral->setState(AdapterState::PoweredOn);
        QTRY_VERIFY_WITH_TIMEOUT(state.isReceiving, 5000);
        state.setState([&] {
            state.saveFolderPath = QStringLiteral("/home/minji/Documents/Projects/2026/Client deliverables/Corvane");
            state.receivedFiles.prepend(ReceivedFile{QStringLiteral("notes.txt"), 812, QStringLiteral("/tmp/notes.txt")});
            state.receivedFiles.prepend(ReceivedFile{QStringLiteral("Quarterly report for the board meeting final v3.pdf"), 2'480'112,
                                                     QStringLiteral("/tmp/q.pdf")});
            state.receivedFiles.prepend(ReceivedFile{QStringLiteral("IMG_20261216_093512.jpg"), 4'212'345, QStringLiteral("/tmp/i.jpg")});
            state.incomingFileName = QStringLiteral("holiday video from the summer trip.mp4");
            state.incomingTransport = QStringLiteral("standard");
            state.incomingTotalBytes = 48 * 1024 * 1024;
        });
        for (int step = 1; step <= 4; ++step) {
            QTest::qWait(250);
            state.setState([&] {
                state.incomingReceivedBytes = step * 3 * 1024 * 1024;
                state.receiveProgress = static_cast<double>(state.incomingReceivedBytes) / state.incomingTotalBytes;
            });
        }
        QTRY_VERIFY(page->progressBlock()->rateLabel()->isVisible());
        for (const QString &language : languages) {
            state.setLanguage(language);
            QTRY_COMPARE(state.languageCode, language);
            shoot(QStringLiteral("3_receiving"));
        }

        state.setTransferMode(QStringLiteral("fast"));
        QTRY_COMPARE(state.transferMode, QStringLiteral("fast"));
        state.setState([&] {
            state.incomingFileName.reset();
            state.incomingReceivedBytes = 0;
            state.incomingTotalBytes = 0;
        });
        for (const QString &language : languages) {
            state.setLanguage(language);
            QTRY_COMPARE(state.languageCode, language);
            shoot(QStringLiteral("4_fast_mode"));
        }

        page->tabBar()->setCurrentIndex(1);
        state.setState([&] {
            state.folderFiles = {QStringLiteral("/home/minji/Corvane/a.txt"),
                                 QStringLiteral("/home/minji/Corvane/Scanned contract with all the signatures (2).pdf"),
                                 QStringLiteral("/home/minji/Corvane/photo.jpg")};
            state.selectedFilePaths = {QStringLiteral("/home/minji/Corvane/photo.jpg")};
        });
        for (const QString &language : languages) {
            state.setLanguage(language);
            QTRY_COMPARE(state.languageCode, language);
            shoot(QStringLiteral("5_send"));
        }

        page->tabBar()->setCurrentIndex(2);
        for (const QString &language : languages) {
            state.setLanguage(language);
            QTRY_COMPARE(state.languageCode, language);
            shoot(QStringLiteral("6_log"));
        }
        // Every language still fits the window's width.
        QVERIFY(page->minimumSizeHint().width() <= 380);
    }
};

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
