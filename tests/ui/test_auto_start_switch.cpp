/*
 * Drives the start-at-login switch on the real page with fakes behind it. PageWithSwitch starts
 * the application, shows the page and waits for the settings; the tests then click the switch and
 * compare it with the desktop entry on disk, the error line and the signals of the receive tab.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "ui/receive/receive_tab.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/shared_widgets.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The page on fakes, shown at its usual size, with its settings loaded.
struct PageWithSwitch
{
    // A QVERIFY in here would leave only the constructor and let the test run on, so the result of
    // the wait goes into loaded for each test to check.
    PageWithSwitch()
    {
        state.start();
        page.resize(420, 760);
        page.show();
        loaded = waitFor([this] { return state.saveFolder().path().has_value() && !state.wifi().isRefreshing(); });
    }

    // The order matters: the page is built on the application and the switch is found in the page.
    // Destruction runs backwards, so the page goes before the application and the fixture.
    AppFixture fixture;
    Application &state = fixture.makeApp();
    ReceiverHomePage page{state};
    Switch *toggle = page.receiveTab()->autoStartSwitch();
    bool loaded = false;
};

} // namespace

// The first test takes the switch through on, off and a failed on; the second checks that it
// ignores clicks while a start of receiving is held.
class AutoStartSwitchTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The click asks the start-at-login service for the change; the switch follows the
    // state, so a failed change leaves it where it was.
    void switchRegistersRemovesAndSpringsBack()
    {
        PageWithSwitch shown;
        QVERIFY(shown.loaded);
        AppFixture &fixture = shown.fixture;
        ReceiverHomePage &page = shown.page;
        Application &state = shown.state;
        Switch *toggle = shown.toggle;
        QCOMPARE(toggle->accessibleName(), QStringLiteral("시스템 시작 시 자동 실행"));
        QVERIFY(toggle->isEnabled());
        QVERIFY(!toggle->isChecked());
        // The entry lies under the fixture's temporary home, so the test leaves the user's own
        // autostart folder alone.
        const QString entry = fixture.home() + QStringLiteral("/.config/autostart/com.corvane.Receiver.desktop");

        QTest::mouseClick(toggle, Qt::LeftButton);
        // The change is asynchronous, so the test waits for the switch and only then looks at the
        // disk.
        QTRY_VERIFY(toggle->isChecked());
        QVERIFY(QFile::exists(entry));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(!toggle->isChecked());
        QVERIFY(!QFile::exists(entry));

        // A plain file takes the place of the autostart folder, so no entry can be created beneath
        // it. The folder left by the earlier clicks has to go first, or the file could not be
        // opened for writing.
        QFile blocker(fixture.home() + QStringLiteral("/.config/autostart"));
        QVERIFY(QDir(blocker.fileName()).removeRecursively());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(state.errorLine().text().has_value());
        // Waits, because the label may follow the error line a little later.
        QTRY_COMPARE(page.receiveTab()->statusLine()->text(), *state.errorLine().text());
        QVERIFY(page.receiveTab()->statusLine()->text().startsWith(QStringLiteral("자동 시작 설정 실패: ")));
        QVERIFY(!toggle->isChecked());
        saveScreenshot(page, QStringLiteral("auto_start_failed"));
    }

    void switchIsDisabledWhileReceivingStarts()
    {
        PageWithSwitch shown;
        QVERIFY(shown.loaded);
        ReceiverHomePage &page = shown.page;
        Application &state = shown.state;
        Switch *toggle = shown.toggle;

        QVERIFY(holdAStartOfReceiving(shown.fixture, state));
        QTRY_VERIFY(!toggle->isEnabled());
        // The spy must exist before the click, or a request sent by it would go unseen.
        QSignalSpy requests(page.receiveTab(), &ReceiveTab::autoStartToggled);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(requests.count(), 0);
        QVERIFY(!toggle->isChecked());
        saveScreenshot(page, QStringLiteral("auto_start_disabled_while_starting"));

        // Lets the held Bluetooth call go on; the switch must come back once the start is over.
        shown.fixture.peripheral->release();
        QTRY_VERIFY(toggle->isEnabled());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// below.
QTEST_MAIN(AutoStartSwitchTest)
#include "test_auto_start_switch.moc"
