/*
 * Opens a receiver page offscreen or on screen and clicks the two options of its mode selector,
 * following each click to the application's mode, the checked marks and the Wi-Fi notice. The one
 * test is a single sequence, standard to fast, fast again, then back to standard, so each step
 * relies on the state the step before left. The mode is polled after a switch, not read once.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/theme.h"
#include "ui/wifi/transfer_mode_selector.h"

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
        AppFixture fixture;
        const auto page = openPage(fixture);
        page->resize(420, 760);
        page->show();
        // The checks below read the state once, without retrying, so this wait has to come before
        // them.
        QVERIFY(waitFor([&] { return page->application().saveFolder().path().has_value(); }));
        Application &state = page->application();
        TransferModeOption *standard = page->modeSelector()->option(TransferMode::Standard);
        TransferModeOption *fast = page->modeSelector()->option(TransferMode::Fast);
        QCOMPARE(fast->accessibleName(), state.language().text()(QStringLiteral("fastWifi")));
        QVERIFY(standard->isChecked() && !fast->isChecked());
        QVERIFY(page->wifiNotice()->isHidden());

        QTest::mouseClick(fast, Qt::LeftButton);
        QTRY_COMPARE(state.mode().mode(), TransferMode::Fast);
        QTRY_VERIFY(fast->isChecked() && !standard->isChecked());
        // isVisible() also needs the page itself to be shown, while isHidden() looks at the
        // notice's own flag alone.
        QTRY_VERIFY(page->wifiNotice()->isVisible());
        QCOMPARE(page->wifiNotice()->text(), state.language().text()(QStringLiteral("wifiMatchTitle")));
        saveScreenshot(*page, QStringLiteral("transfer_mode_fast"));

        // Equal lines before and after the click show that it logged nothing.
        const QStringList lines = state.log().lines();
        QTest::mouseClick(fast, Qt::LeftButton); // the current option again: handled at once, changes nothing
        QCOMPARE(state.log().lines(), lines);
        QVERIFY(fast->isChecked());

        QTest::mouseClick(standard, Qt::LeftButton);
        QTRY_COMPARE(state.mode().mode(), TransferMode::Standard);
        QTRY_VERIFY(page->wifiNotice()->isHidden());
        QVERIFY(standard->isChecked());
    }
};

QTEST_MAIN(TransferModeSelectorTest)
#include "test_transfer_mode_selector.moc"
