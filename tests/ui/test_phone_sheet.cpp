/*
 * Drives the send page's phone picker in a real window, with a fake Bluetooth central in place of
 * the radio. A test builds an AppFixture, then a SendingPage on it, and in most cases opens the
 * sheet by the Send button. Phones enter through the fake's discovered signal or straight through
 * the scanner, and the outcome is read from widgets, focus and the message log. Results that come
 * through the event loop are polled with QTRY macros or waitFor. To watch a cancel, holdCall
 * freezes a send halfway until release() lets it go on.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "core/bluetooth_config.h"
#include "ui/receive/receive_tab.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/send/phone_sheet.h"
#include "ui/send/send_tab.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

const DiscoveredPhone kPixel{QStringLiteral("00000000-0000-0000-0000-a1b2c3d41111"), QStringLiteral("Pixel"), {serviceId}};
const DiscoveredPhone kGalaxy{QStringLiteral("00000000-0000-0000-0000-a1b2c3d42222"), QStringLiteral("Galaxy"), {serviceId}};

// The page on the send tab with one file selected and Bluetooth on.
struct SendingPage
{
    // The adapter state goes into the fixture first, because openPage builds the page from it.
    explicit SendingPage(AppFixture &fixture)
    {
        fixture.initialCentralState = AdapterState::PoweredOn;
        page = openPage(fixture);
        page->resize(420, 760);
        page->show();
        page->activateWindow();
        page->tabBar()->setCurrentIndex(1);
        // The path is dereferenced on the next line, so it must hold a value by then; waiting for
        // the Wi-Fi refresh as well lets the start-up work settle before a test acts.
        waitFor([this] { return state().saveFolder().path().has_value() && !state().wifi().isRefreshing(); });
        QFile file(*state().saveFolder().path() + QStringLiteral("/note.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write("hello");
        file.close();
        // The listing has to finish first, since selectAll() works on the files that the list
        // holds at that moment.
        finishes(state().folderFiles().refresh());
        state().folderFiles().selectAll();
        // Lets queued updates run: click() does nothing on a disabled button, and openSheet()
        // relies on the selection having enabled Send.
        QTest::qWait(30);
    }
    Application &state() const { return page->application(); }
    // Presses the send tab's button and waits for the sheet.
    PhoneSheet *openSheet()
    {
        // click() needs neither focus nor a position. The wait tests the pointer before
        // isVisible(), because phoneSheet() is null until the sheet exists; if no sheet opens, the
        // caller gets that null.
        page->sendTab()->sendButton()->click();
        waitFor([this] { return page->phoneSheet() && page->phoneSheet()->isVisible(); });
        return page->phoneSheet();
    }

    // Tests declare the fixture before SendingPage, so the page is destroyed first, while the
    // fakes it works with still exist.
    std::unique_ptr<ReceiverHomePage> page;
};

} // namespace

class PhoneSheetTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp); }

    void searchingThenListing()
    {
        AppFixture fixture;
        SendingPage shown(fixture);
        PhoneSheet *sheet = shown.openSheet();
        QVERIFY(sheet);
        Application &state = shown.state();
        QVERIFY(state.scanner().isScanning());
        QCOMPARE(sheet->title()->text(), QStringLiteral("받을 휴대폰 선택"));
        QCOMPARE(sheet->subtitle()->text(), QStringLiteral("휴대폰을 찾는 중입니다."));
        QVERIFY(sheet->placeholder()->isVisible() && !sheet->list()->isVisible());
        QStringList placeholderTexts;
        for (const QLabel *label : sheet->placeholder()->findChildren<QLabel *>())
            placeholderTexts << label->text();
        QVERIFY(placeholderTexts.contains(QStringLiteral("수신장치를 찾는 중입니다.")));
        QCOMPARE(sheet->searchButton()->text(), QStringLiteral("찾기 중지"));
        QVERIFY(!sheet->sendButton()->isEnabled());
        QVERIFY(sheet->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet)->role(), QAccessible::Dialog);
        saveScreenshot(*shown.page, QStringLiteral("phone_sheet_searching"));

        // Emitting the fake's own signal sends the phone through the application's wiring, by way
        // of the scanner, instead of putting a row into the sheet directly.
        Q_EMIT fixture.central->discovered(kPixel);
        Q_EMIT fixture.central->discovered(kGalaxy);
        QTRY_COMPARE(sheet->rows().size(), 2);
        QVERIFY(sheet->list()->isVisible() && !sheet->placeholder()->isVisible());
        QCOMPARE(sheet->rows().at(0)->label(), QStringLiteral("Pixel"));
        QCOMPARE(sheet->rows().at(0)->accessibleName(), QStringLiteral("Pixel"));

        // Stopping the search keeps the phones and switches the texts.
        sheet->searchButton()->click();
        QTRY_COMPARE(sheet->searchButton()->text(), QStringLiteral("다시 찾기"));
        QCOMPARE(sheet->subtitle()->text(), QStringLiteral("목록에 없으면 다시 찾기를 누르세요."));
        QCOMPARE(sheet->rows().size(), 2);

        // Escape dismisses without a phone; nothing is sent.
        QTest::keyClick(sheet->searchButton(), Qt::Key_Escape);
        QTRY_VERIFY(!shown.page->phoneSheet());
        QVERIFY(!state.sender().isSending());
        // The recorded calls are joined into one string, so the search finds the word inside any
        // call, "disconnect" included.
        QVERIFY(!fixture.central->calls.join(u' ').contains(QStringLiteral("connect")));
    }

    void aChoiceFromBeforeIsMarked()
    {
        AppFixture fixture;
        SendingPage shown(fixture);
        Application &state = shown.state();
        state.scanner().handleDiscovered(kPixel);
        state.scanner().handleDiscovered(kGalaxy);
        state.scanner().choose(kGalaxy);
        fixture.central->setState(AdapterState::PoweredOff); // the scan is refused; the old list and choice stay
        PhoneSheet *sheet = shown.openSheet();
        QCOMPARE(messagesInOrder(state).last(), QStringLiteral("모바일 검색 불가: Bluetooth 상태를 확인해주세요."));
        QCOMPARE(sheet->rows().size(), 2);
        // Rows keep the order in which the phones were handed to the scanner: Pixel at 0, Galaxy
        // at 1.
        QVERIFY(!sheet->rows().at(0)->isSelected() && sheet->rows().at(1)->isSelected());
        QCOMPARE(sheet->rows().at(1)->accessibleName(), QStringLiteral("Galaxy, 선택됨"));
        QVERIFY(QAccessible::queryAccessibleInterface(sheet->rows().at(1))->state().checked);
        QVERIFY(sheet->sendButton()->isEnabled());
        QCOMPARE(sheet->searchButton()->text(), QStringLiteral("다시 찾기"));
        saveScreenshot(*shown.page, QStringLiteral("phone_sheet_two_phones"));

        // Its send button serves that choice.
        fixture.central->setState(AdapterState::PoweredOn);
        sheet->sendButton()->click();
        QTRY_VERIFY(messagesInOrder(state).contains(QStringLiteral("전송 시작: 1개 파일, Galaxy")));
        // Waits out the run, so that the page is not torn down in the middle of a send.
        QTRY_VERIFY(!state.sender().isSending());
    }

    // Each name picks a branch in the test below; the three key names must match the entries of
    // its hash, or the row would fall through to the accessibility branch.
    void aRowStartsTheRunByMouseKeyboardOrAssistiveTechnology_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse") << "mouse";
        QTest::newRow("space") << "space";
        QTest::newRow("return") << "return";
        QTest::newRow("enter") << "enter";
        QTest::newRow("toggle action") << "toggle action";
    }
    // Pressing a row both chooses the phone and starts the send, with no press on the sheet's own
    // button. The way decides how the row is pressed, and for the three keys also how the sheet is
    // opened.
    void aRowStartsTheRunByMouseKeyboardOrAssistiveTechnology()
    {
        QFETCH(QString, way);
        AppFixture fixture;
        SendingPage shown(fixture);
        // Doubles as the test for a keyboard way: "mouse" and "toggle action" are not in it.
        // Return is the key of the main block, Enter the one on the keypad.
        const QHash<QString, Qt::Key> keys{{QStringLiteral("space"), Qt::Key_Space},
                                           {QStringLiteral("return"), Qt::Key_Return},
                                           {QStringLiteral("enter"), Qt::Key_Enter}};
        PhoneSheet *sheet = nullptr;
        if (keys.contains(way)) {
            // The tab's Send button opens the sheet by the same key.
            QPushButton *send = shown.page->sendTab()->sendButton();
            send->setFocus(Qt::TabFocusReason);
            QTest::keyClick(send, keys.value(way));
            QTRY_VERIFY(shown.page->phoneSheet() && shown.page->phoneSheet()->isVisible());
            sheet = shown.page->phoneSheet();
        } else {
            sheet = shown.openSheet();
        }
        Q_EMIT fixture.central->discovered(kPixel);
        QTRY_COMPARE(sheet->rows().size(), 1);
        PhoneDeviceRow *row = sheet->rows().constFirst();
        // mouseClick() without a position aims at the row's centre, so the row must be visible and
        // laid out first.
        QTRY_VERIFY(row->isVisible());
        if (way == QLatin1String("mouse")) {
            QTest::mouseClick(row, Qt::LeftButton);
        } else if (keys.contains(way)) {
            row->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row, keys.value(way));
        } else {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(accessible->role(), QAccessible::RadioButton);
            QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        Application &state = shown.state();
        QTRY_VERIFY(messagesInOrder(state).contains(QStringLiteral("전송 시작: 1개 파일, Pixel")));
        QTRY_VERIFY(!shown.page->phoneSheet());
        QVERIFY(state.scanner().choice() && state.scanner().choice()->samePhone(kPixel));
        QTRY_COMPARE(messagesInOrder(state).last(), QStringLiteral("선택 파일 전송 완료: 1개"));
    }

    void tabStaysInsideTheSheet()
    {
        AppFixture fixture;
        SendingPage shown(fixture);
        PhoneSheet *sheet = shown.openSheet();
        Q_EMIT fixture.central->discovered(kPixel);
        Q_EMIT fixture.central->discovered(kGalaxy);
        QTRY_COMPARE(sheet->rows().size(), 2);
        sheet->rows().constFirst()->setFocus(Qt::TabFocusReason);
        // Every stop is a named control of the sheet: the rows, then the enabled buttons, and round again.
        QList<QWidget *> visited;
        // Nothing is chosen, so the sheet's Send is disabled and three stops remain. From the
        // first row, four presses give row 1, the search button, row 0 and row 1 again, which
        // shows the wrap.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused && sheet->isAncestorOf(focused));
            QVERIFY2(!QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name).isEmpty(), focused->metaObject()->className());
            visited << focused;
        }
        const QList<QWidget *> expected{sheet->rows().at(1), sheet->searchButton(), sheet->rows().at(0), sheet->rows().at(1)};
        QCOMPARE(visited, expected);

        // The tab shortcuts do not switch the page behind the sheet.
        for (const QKeySequence &keys : {QKeySequence(Qt::ALT | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_PageDown),
                                        QKeySequence(Qt::CTRL | Qt::Key_Tab)}) {
            QTest::keySequence(QApplication::focusWidget(), keys);
            QCOMPARE(shown.page->tabBar()->currentIndex(), 1);
        }
        QVERIFY(sheet->isVisible());
    }

    void cancelButtonWhileSending()
    {
        AppFixture fixture;
        SendingPage shown(fixture);
        Application &state = shown.state();
        TransferProgressBlock *progress = shown.page->progressBlock();
        QVERIFY(!progress->cancelButton()->isVisible());
        // Set before send(): with the write held, the run cannot finish before Cancel is pressed.
        fixture.central->holdCall = QStringLiteral("write");
        state.sender().send(kPixel);
        QTRY_VERIFY(progress->cancelButton()->isVisible());
        QCOMPARE(progress->cancelButton()->text(), QStringLiteral("전송 취소"));
        QCOMPARE(progress->cancelButton()->accessibleName(), QStringLiteral("전송 취소"));
        // The send takes the focus to Cancel; pressed, Cancel is spent, and the focus goes on to Send when the send has ended.
        QTRY_COMPARE(QApplication::focusWidget(), progress->cancelButton());
        QTest::keyClick(progress->cancelButton(), Qt::Key_Space);
        // Disabled yet still shown: the held write keeps the run from ending until release(), so
        // this state lasts long enough to be seen.
        QTRY_VERIFY(!progress->cancelButton()->isEnabled());
        fixture.central->release();
        QTRY_COMPARE(messagesInOrder(state).last(), QStringLiteral("전송 취소: note.txt"));
        QTRY_VERIFY(!progress->cancelButton()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), shown.page->sendTab()->sendButton());
    }

    void focusFollowsTheSendAndEscapeCancelsIt()
    {
        AppFixture fixture;
        SendingPage shown(fixture);
        Application &state = shown.state();
        QPushButton *send = shown.page->sendTab()->sendButton();
        QPushButton *cancel = shown.page->progressBlock()->cancelButton();

        // Dismissed, the sheet gives the focus back to the button that opened it.
        send->setFocus(Qt::TabFocusReason);
        QTest::keyClick(send, Qt::Key_Space);
        QTRY_VERIFY(shown.page->phoneSheet() && shown.page->phoneSheet()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!shown.page->phoneSheet());
        QTRY_COMPARE(QApplication::focusWidget(), send);

        // A phone chosen: the focus goes to Cancel as the send starts.
        fixture.central->holdCall = QStringLiteral("write");
        QTest::keyClick(send, Qt::Key_Space);
        QTRY_VERIFY(shown.page->phoneSheet() && shown.page->phoneSheet()->isVisible());
        PhoneSheet *sheet = shown.page->phoneSheet();
        Q_EMIT fixture.central->discovered(kPixel);
        QTRY_COMPARE(sheet->rows().size(), 1);
        sheet->rows().constFirst()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->rows().constFirst(), Qt::Key_Space);
        QTRY_VERIFY(state.sender().isSending() && cancel->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), cancel);

        // Escape cancels it from wherever the focus is in the window; the focus stays where the user put it.
        shown.page->tabBar()->setFocus(Qt::TabFocusReason);
        // The tab bar lies outside the progress block, so Escape has to work for the window and
        // not just on Cancel.
        QTest::keyClick(shown.page->tabBar(), Qt::Key_Escape);
        QTRY_VERIFY(!cancel->isEnabled());
        fixture.central->release();
        QTRY_COMPARE(messagesInOrder(state).last(), QStringLiteral("전송 취소: note.txt"));
        QTRY_VERIFY(!cancel->isVisible());
        // Focus moves on to Send when it was on Cancel, as in cancelButtonWhileSending(); here it
        // was elsewhere, so it stays.
        QCOMPARE(QApplication::focusWidget(), shown.page->tabBar());
    }

    void thePageDeletedWhileTheSheetIsOpen()
    {
        AppFixture fixture;
        SendingPage shown(fixture);
        QVERIFY(shown.openSheet());
        shown.page.reset(); // the sheet and the state go with it; the waits end without touching them
        // Runs the event loop so that pending timers and deferred deletions come due now, where a
        // touch on the deleted page could bring the test down.
        QTest::qWait(50);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests; the .moc include below
// is needed because a Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(PhoneSheetTest)
#include "test_phone_sheet.moc"
