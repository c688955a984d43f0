#include "app_fixture.h"
#include "ui_support.h"

#include "app/application.h"
#include "app/main.h"
#include "app/quit_control.h"
#include "app/tray_icon.h"
#include "app/window_control.h"
#include "services/interface_language.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/send/sender.h"
#include "services/transfer_mode_switch.h"
#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The menu's entries as a screen reader lists them: text, and the mark of a checkable one.
QStringList entriesOf(const QMenu &menu)
{
    QStringList entries;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        QString entry = action->text();
        if (action->isCheckable())
            entry += action->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        entries << entry;
        if (action->menu()) {
            for (const QString &inner : entriesOf(*action->menu()))
                entries << QStringLiteral("  ") + inner;
        }
    }
    return entries;
}

QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = entry(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

// A window with the quit rules on it, offscreen: there is no tray here.
struct QuitScene
{
    QuitScene()
        : app(fixture.startLoaded())
    {
        window.resize(420, 300);
        control.show();
        window.activateWindow();
        exposed = QTest::qWaitForWindowActive(&window);
    }
    AppFixture fixture;
    Application &app;
    QWidget window;
    WindowControl control{window};
    QuitControl quit{app, control};
    QSignalSpy approved{&quit, &QuitControl::quitApproved};
    bool exposed = false;
};

} // namespace

class TrayAndQuitTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp); }

    // The menu and the tooltip follow the switches, in every language; a
    // picture of the menu in each (screen_tray_menu_*).
    void trayFollowsTheApplication()
    {
        AppFixture fixture;
        Application &app = fixture.startLoaded();
        TrayIcon tray(app);
        const QMenu &menu = *tray.menu();
        QCOMPARE(entriesOf(menu), (QStringList{QStringLiteral("창 열기"), QStringLiteral("PC 수신 [ ]"), QStringLiteral("전송 방식"),
                                              QStringLiteral("  일반 Bluetooth [x]"), QStringLiteral("  고속 Wi-Fi [ ]"),
                                              QStringLiteral("종료")}));
        QCOMPARE(tray.icon().toolTip(), QStringLiteral("Corvane Receiver: 수신 꺼짐"));

        fixture.peripheral->setState(AdapterState::PoweredOn);
        QTRY_VERIFY(app.receiving().isReceiving());
        QVERIFY(entry(menu, QStringLiteral("PC 수신"))->isChecked());
        QCOMPARE(tray.icon().toolTip(), QStringLiteral("Corvane Receiver: 수신 대기 중"));
        app.incoming().showUpload(1, QStringLiteral("video.mp4"), 1000, 426);
        QCOMPARE(tray.icon().toolTip(), QStringLiteral("Corvane Receiver: 전송 중 42%"));
        app.incoming().clear();

        // The menu works the switches as the window does.
        entry(menu, QStringLiteral("고속 Wi-Fi"))->trigger();
        QTRY_COMPARE(app.mode().mode(), TransferMode::Fast);
        QVERIFY(entry(menu, QStringLiteral("고속 Wi-Fi"))->isChecked());
        entry(menu, QStringLiteral("PC 수신"))->trigger();
        QTRY_VERIFY(!app.receiving().isReceiving());
        QVERIFY(!entry(menu, QStringLiteral("PC 수신"))->isChecked());
        QSignalSpy shown(&tray, &TrayIcon::showWindowRequested);
        QSignalSpy quit(&tray, &TrayIcon::quitRequested);
        entry(menu, QStringLiteral("창 열기"))->trigger();
        entry(menu, QStringLiteral("종료"))->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(quit.size(), 1);

        const QStringList quitTexts{QStringLiteral("종료"), QStringLiteral("Quit"), QStringLiteral("終了"), QStringLiteral("退出")};
        const QStringList languages{QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh")};
        for (qsizetype i = 0; i < languages.size(); ++i) {
            app.language().choose(languageFromCode(languages[i]));
            QTRY_COMPARE(menu.actions().constLast()->text(), quitTexts[i]);
            tray.menu()->adjustSize();
            saveScreenshot(*tray.menu(), QStringLiteral("screen_tray_menu_") + languages[i]);
        }
    }

    // Without a tray, closing quits; while a transfer runs, closing and Ctrl+Q
    // ask first, and the answer that keeps it running is the default.
    void quittingAsksDuringATransfer_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<bool>("sending"); // else receiving
        QTest::newRow("close, receiving") << true << false;
        QTest::newRow("Ctrl+Q, sending") << false << true;
    }

    void quittingAsksDuringATransfer()
    {
        QFETCH(bool, byClosing);
        QFETCH(bool, sending);
        QuitScene scene;
        QVERIFY(scene.exposed);
        const auto leave = [&] {
            if (byClosing)
                scene.window.close();
            else {
                scene.window.activateWindow(); // offscreen gives it back to no one after a dialog
                QVERIFY(QTest::qWaitForWindowActive(&scene.window));
                QTest::keyClick(&scene.window, Qt::Key_Q, Qt::ControlModifier);
            }
        };
        leave();
        QCOMPARE(scene.approved.size(), 1); // nothing runs: no question
        scene.approved.clear();

        if (sending)
            QVERIFY(holdASend(scene.fixture, scene.app));
        else
            scene.app.incoming().showUpload(1, QStringLiteral("video.mp4"), 1000, 10);
        leave();
        QTRY_VERIFY(scene.quit.confirmation() && scene.quit.confirmation()->isVisible());
        QMessageBox &box = *scene.quit.confirmation();
        QCOMPARE(box.text(), QStringLiteral("전송이 진행 중입니다. 그래도 종료할까요?"));
        QCOMPARE(scene.approved.size(), 0);
        QVERIFY(scene.window.isVisible());
        // Both answers are buttons a keyboard reaches; Enter keeps the transfer.
        const QList<QAbstractButton *> buttons = box.buttons();
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton *button : buttons)
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QCOMPARE(box.defaultButton()->text(), QStringLiteral("계속 실행"));
        QTest::keyClick(&box, Qt::Key_Return);
        QTRY_VERIFY(!scene.quit.confirmation());
        QCOMPARE(scene.approved.size(), 0);
        QVERIFY(sending ? scene.app.sender().isSending() : scene.app.incoming().fileName().has_value());

        leave();
        QTRY_VERIFY(scene.quit.confirmation() && scene.quit.confirmation()->isVisible());
        QPushButton *quit = nullptr;
        for (QAbstractButton *button : scene.quit.confirmation()->buttons())
            if (button->text() == QStringLiteral("종료"))
                quit = qobject_cast<QPushButton *>(button);
        QVERIFY(quit);
        QTest::keyClick(quit, Qt::Key_Space);
        QTRY_COMPARE(scene.approved.size(), 1);
        if (sending)
            scene.fixture.central->release();
    }

    // The whole application, its window shown: an approved quit ends the event
    // loop. Qt's own quit first closes the windows, and closing here is a
    // request to quit, so it must not go through there.
    void ctrlQEndsTheApplication()
    {
        AppFixture fixture; // only for its temporary HOME
        qputenv("HOME", fixture.home().toUtf8());
        qputenv("XDG_CONFIG_HOME", (fixture.home() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (fixture.home() + QStringLiteral("/.local/share")).toUtf8());
        auto *window = new QWidget; // left to the end of the process, as main() leaves it
        WindowControl control(*window);
        appMain(*qApp, control);
        QTRY_VERIFY(window->isVisible());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(TrayAndQuitTest)
#include "test_tray_and_quit.moc"
