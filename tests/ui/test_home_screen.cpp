/*
 * Checks the home window and its header, from application start-up to the layout in four
 * languages. The start-up test hands a bare widget to appMain; the others build an AppFixture and
 * then a ShownPage on it. They change state through the fixture's adapter or the page's
 * Application and then read the widgets. Widgets may follow the state with a delay, so the first
 * check after a change usually waits with a QTRY macro.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "app/main.h"
#include "ui/receiver_header.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"
#include "app/window_control.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Collects the labels in tab order, so one comparison with a list covers the number of tabs, their
// order and their wording.
QStringList tabTexts(const QTabBar &bar)
{
    QStringList texts;
    for (int i = 0; i < bar.count(); ++i)
        texts << bar.tabText(i);
    return texts;
}

} // namespace

class HomeScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        theme::apply(*qApp);
    }

    void windowAppearsOnlyAfterTheFirstFrame()
    {
        AppFixture fixture; // only for its temporary HOME
        // The environment is redirected before appMain runs, so paths taken from it fall inside
        // the fixture's temporary home.
        qputenv("HOME", fixture.home().toUtf8());
        qputenv("XDG_CONFIG_HOME", (fixture.home() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (fixture.home() + QStringLiteral("/.local/share")).toUtf8());
        auto *window = new QWidget;
        WindowControl control(*window);
        appMain(*qApp, control);
        // Read as soon as appMain returns, so a window shown during that call fails here.
        // QTRY_VERIFY below then runs the event loop until the window appears.
        QVERIFY(!window->isVisible());

        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(420, 760));
        QCOMPARE(window->minimumSize(), QSize(380, 640));
        QCOMPARE(window->windowTitle(), QStringLiteral("Corvane Receiver"));
        // QRect does the same integer rounding for the expected place. With an available area of
        // 1920 by 1080 at 0,0 the centre is 959,539 and the top left becomes 959 - 209 = 750 and
        // 539 - 379 = 160.
        QRect expected(QPoint(0, 0), QSize(420, 760));
        expected.moveCenter(window->screen()->availableGeometry().center());
        QCOMPARE(window->pos(), expected.topLeft());
        window->close();
    }

    void headerBeforeBluetoothAnswers()
    {
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHeader *header = shown.page->header();
        QVERIFY(header->statusLabel()->isVisible());
        QCOMPARE(header->statusLabel()->text(), QStringLiteral("확인 중"));
        QVERIFY(header->statusLabel()->styleSheet().contains(theme::css(theme::errorRed)));
        QVERIFY(header->receiveToggle()->isEnabled());
        QCOMPARE(header->receiveToggle()->iconName(), QStringLiteral("bluetooth_disabled"));
        QCOMPARE(header->receiveToggle()->iconColor(), theme::errorRed);
        QCOMPARE(header->receiveToggle()->toolTip(), QStringLiteral("PC 수신 켜기"));
        QVERIFY(!header->receiveToggle()->isChecked());
        QCOMPARE(header->settingsButton()->iconColor(), theme::errorRed);

        // Powered on: the status text goes, the gear turns blue, the toggle grey.
        // The start of receiving that follows is held before it advertises.
        fixture.peripheral->holdCall = QStringLiteral("startAdvertising");
        // The hold is set before the adapter powers on, because receiving then starts by itself.
        // Without it the start could finish before the checks below see isStarting() true.
        fixture.peripheral->setState(AdapterState::PoweredOn);
        QTRY_VERIFY(!header->statusLabel()->isVisible());
        QCOMPARE(header->settingsButton()->iconColor(), theme::accentBlue);
        QCOMPARE(header->receiveToggle()->iconColor(), theme::mutedGrey);

        // While a start or stop runs, only the toggle is disabled.
        QTRY_VERIFY(shown.page->application().receiving().isStarting());
        QTRY_VERIFY(!header->receiveToggle()->isEnabled());
        QVERIFY(header->settingsButton()->isEnabled());
        QVERIFY(header->refreshButton()->isEnabled());
        QVERIFY(header->languageMenu()->isEnabled());
        fixture.peripheral->release();
        QTRY_VERIFY(shown.page->application().receiving().isReceiving());
    }

    void languageChangeRelabelsEverythingButTheTitle()
    {
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage &page = *shown.page;
        QCOMPARE(tabTexts(*page.tabBar()), (QStringList{QStringLiteral("모바일 -> PC"), QStringLiteral("PC -> 모바일"), QStringLiteral("작업로그"), QStringLiteral("기록")}));

        page.application().language().choose(languageFromCode(QStringLiteral("en")));
        // Waiting for the tab labels stands for the whole redraw: the comparisons after it do not
        // retry, so the header must be relabelled by then.
        QTRY_COMPARE(tabTexts(*page.tabBar()), (QStringList{QStringLiteral("Phone -> PC"), QStringLiteral("PC -> Phone"), QStringLiteral("Activity log"), QStringLiteral("History")}));
        QCOMPARE(page.header()->receiveToggle()->toolTip(), QStringLiteral("Turn PC receiving on"));
        QCOMPARE(page.header()->settingsButton()->toolTip(), QStringLiteral("Bluetooth settings"));
        QCOMPARE(page.header()->refreshButton()->toolTip(), QStringLiteral("Refresh status"));
        QCOMPARE(page.header()->languageMenu()->text(), QStringLiteral("EN"));
        QCOMPARE(page.header()->languageMenu()->toolTip(), QStringLiteral("Language"));
        QCOMPARE(page.header()->statusLabel()->text(), QStringLiteral("Checking"));
        QStringList labels;
        // An ElidedLabel is asked for its full text, so the result does not depend on how much of
        // it fits.
        for (const QLabel *label : page.findChildren<QLabel *>()) {
            const auto *elided = qobject_cast<const ElidedLabel *>(label);
            labels << (elided ? elided->fullText() : label->text());
        }
        QVERIFY(labels.contains(QStringLiteral("Corvane Receiver")));
        QVERIFY(labels.contains(QStringLiteral("Send files between this PC and phone")));
        QVERIFY(!labels.contains(QStringLiteral("PC와 휴대폰 파일 보내기")));
    }

    void contentStaysAtMost500Wide()
    {
        AppFixture fixture;
        ShownPage shown(fixture, QSize(1000, 760));
        QWidget *column = shown.page->contentColumn();
        QCOMPARE(column->width(), ReceiverHomePage::kMaximumContentWidth);
        // One pixel of slack covers integer rounding: a column 500 wide at x 250 ends at 749, so
        // its centre is 499, while half of 1000 is 500. The column's geometry is relative to its
        // parent, which must therefore start at the page's left edge.
        QVERIFY(qAbs(column->geometry().center().x() - shown.page->width() / 2) <= 1);
        saveScreenshot(*shown.page, QStringLiteral("home_wide"));
    }

    void screenshotsInEveryLanguage()
    {
        AppFixture fixture;
        fixture.network.wifiName = QStringLiteral("Studio 5G");
        ShownPage shown(fixture);
        Application &state = shown.page->application();
        state.log().append(QStringLiteral("수신 대기 시작: 폰에서 \"Corvane Receiver-1234\"을 선택하세요."));
        for (const QString &language : {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh")}) {
            state.language().choose(languageFromCode(language));
            QTRY_COMPARE(languageCode(state.language().language()), language);
            // The language state is already new here; the pause lets pending events lay the page
            // out before its widths are measured.
            QTest::qWait(30);
            // Every language fits the window's minimum width.
            QVERIFY2(shown.page->minimumSizeHint().width() <= 380, qPrintable(language));
            QCOMPARE(shown.page->width(), 420);
            saveScreenshot(*shown.page, QStringLiteral("home_") + language);
        }
    }
};

QTEST_MAIN(HomeScreenTest)
#include "test_home_screen.moc"
