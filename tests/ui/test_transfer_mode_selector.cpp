#include "page_fixture.h"
#include "ui_support.h"

#include "pages/receiver_home_page/receiver_home_page.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "pages/receiver_home_page/theme.h"
#include "pages/receiver_home_page/wifi/transfer_mode_selector.h"

#include <QApplication>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

// The mode selector drives the page's transfer mode; the Wi-Fi notice shows
// only in fast mode. No network address is offered, so no server starts.
class TransferModeSelectorTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp); }

    void tapsSwitchTheModeAndTheNotice()
    {
        PageFixture fixture;
        const auto page = std::make_unique<ReceiverHomePage>(fixture.platform());
        page->resize(420, 760);
        page->show();
        QVERIFY(waitFor([&] { return page->state().saveFolderPath.has_value(); }));
        ReceiverHomePageState &state = page->state();
        TransferModeOption *standard = page->modeSelector()->option(QStringLiteral("standard"));
        TransferModeOption *fast = page->modeSelector()->option(QStringLiteral("fast"));
        QCOMPARE(fast->accessibleName(), state.t()(QStringLiteral("fastWifi")));
        QVERIFY(standard->isChecked() && !fast->isChecked());
        QVERIFY(page->wifiNotice()->isHidden());

        QTest::mouseClick(fast, Qt::LeftButton);
        QTRY_COMPARE(state.transferMode, QStringLiteral("fast"));
        QTRY_VERIFY(fast->isChecked() && !standard->isChecked());
        QTRY_VERIFY(page->wifiNotice()->isVisible());
        QCOMPARE(page->wifiNotice()->text(), state.t()(QStringLiteral("wifiMatchTitle")));
        saveScreenshot(*page, QStringLiteral("transfer_mode_fast"));

        const QStringList lines = state.logLines;
        QTest::mouseClick(fast, Qt::LeftButton); // the current option again: handled at once, changes nothing
        QCOMPARE(state.logLines, lines);
        QVERIFY(fast->isChecked());

        QTest::mouseClick(standard, Qt::LeftButton);
        QTRY_COMPARE(state.transferMode, QStringLiteral("standard"));
        QTRY_VERIFY(page->wifiNotice()->isHidden());
        QVERIFY(standard->isChecked());
    }
};

QTEST_MAIN(TransferModeSelectorTest)
#include "test_transfer_mode_selector.moc"
