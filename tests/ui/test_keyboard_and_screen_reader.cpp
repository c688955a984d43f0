#include "page_fixture.h"
#include "ui_support.h"

#include "pages/receiver_home_page/focus_ring.h"
#include "pages/receiver_home_page/receive/receive_tab.h"
#include "pages/receiver_home_page/receiver_header.h"
#include "pages/receiver_home_page/receiver_home_page.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "pages/receiver_home_page/shared_widgets.h"
#include "pages/receiver_home_page/theme.h"
#include "pages/receiver_home_page/wifi/transfer_mode_selector.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::testing;

namespace {

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    // A composite control (the tab bar) is announced by its focused part.
    if (QAccessibleInterface *child = iface->focusChild())
        return child->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
}

// Where a control sits in the page's layout, whatever a scroll area shows of it.
QRect layoutRect(QWidget *widget, QWidget *page)
{
    for (QWidget *w = widget; w && w != page; w = w->parentWidget()) {
        QWidget *viewport = w->parentWidget();
        auto *area = viewport ? qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
        // Content of a scroll area: its own coordinates, placed where the area is.
        if (area && viewport == area->viewport())
            return QRect(area->mapTo(page, QPoint(0, 0)) + widget->mapTo(w, QPoint(0, 0)), widget->size());
    }
    return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
}

} // namespace

// What keyboard users and screen readers get from the page.
class KeyboardAndScreenReaderTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp); }

    void modeOptionsAreOneRadioGroupForEveryInput()
    {
        PageFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePageState &state = shown.page->state();
        TransferModeOption *standard = shown.page->modeSelector()->option(QStringLiteral("standard"));
        TransferModeOption *fast = shown.page->modeSelector()->option(QStringLiteral("fast"));
        QAccessibleInterface *fastAccessible = QAccessible::queryAccessibleInterface(fast);
        QCOMPARE(fastAccessible->role(), QAccessible::RadioButton);

        // Arrow keys move along the group and choose.
        standard->setFocus(Qt::TabFocusReason);
        QTest::keyClick(standard, Qt::Key_Right);
        QTRY_COMPARE(state.transferMode, QStringLiteral("fast"));
        QVERIFY(fast->hasFocus() && fast->isChecked() && !standard->isChecked());
        QTest::keyClick(fast, Qt::Key_Left);
        QTRY_COMPARE(state.transferMode, QStringLiteral("standard"));

        // Space on the focused option.
        fast->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fast, Qt::Key_Space);
        QTRY_COMPARE(state.transferMode, QStringLiteral("fast"));

        // The action an assistive tool offers switches the mode and leaves one option checked.
        standard->setFocus(Qt::TabFocusReason);
        QAccessibleInterface *standardAccessible = QAccessible::queryAccessibleInterface(standard);
        const QStringList actions = standardAccessible->actionInterface()->actionNames();
        QVERIFY(!actions.isEmpty());
        standardAccessible->actionInterface()->doAction(actions.first());
        QTRY_COMPARE(state.transferMode, QStringLiteral("standard"));
        QVERIFY(standard->isChecked() && !fast->isChecked());
        QVERIFY(standardAccessible->state().checked && !fastAccessible->state().checked);
        fastAccessible->actionInterface()->doAction(fastAccessible->actionInterface()->actionNames().first());
        QTRY_COMPARE(state.transferMode, QStringLiteral("fast"));
        QVERIFY(!standardAccessible->state().checked && fastAccessible->state().checked);
    }

    void tabFollowsTheScreenWithANamedRingedStopEachTime_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::newRow("420 ko") << QSize(420, 760) << "ko";
        QTest::newRow("380 en") << QSize(380, 640) << "en";
    }

    void tabFollowsTheScreenWithANamedRingedStopEachTime()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        PageFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ShownPage shown(fixture, size);
        ReceiverHomePage *page = shown.page.get();
        page->state().setLanguage(language);
        QTRY_COMPARE(page->state().languageCode, language);
        for (int i = 1; i <= 3; ++i)
            page->state().receivedFiles.prepend(ReceivedFile{QStringLiteral("file-%1.txt").arg(i), i * 2048, QStringLiteral("/tmp/file-%1.txt").arg(i)});
        page->state().scheduleRebuild();
        QTest::qWait(50);

        page->header()->languageMenu()->setFocus(Qt::TabFocusReason);
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QList<QWidget *> stops{first};
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *current = QApplication::focusWidget();
            if (current == first)
                break;
            stops.append(current);
        }
        QCOMPARE(QApplication::focusWidget(), first); // the chain closes
        QVERIFY(stops.size() >= 12);
        for (qsizetype i = 0; i < stops.size(); ++i) {
            QWidget *stop = stops[i];
            const QString where = QStringLiteral("stop %1: %2").arg(i).arg(QString::fromLatin1(stop->metaObject()->className()));
            QVERIFY2(!accessibleName(stop).trimmed().isEmpty(), qPrintable(where));
            if (i == 0)
                continue;
            const QRect previous = layoutRect(stops[i - 1], page);
            const QRect current = layoutRect(stop, page);
            const bool sameRow = qAbs(current.center().y() - previous.center().y()) < qMin(current.height(), previous.height()) / 2 + 4;
            QVERIFY2(sameRow ? current.left() > previous.left() : current.top() >= previous.bottom() - 4,
                     qPrintable(where + QStringLiteral(" is not after the one before it")));
        }

        // Keyboard focus shows a ring around the control; a click takes it away.
        page->header()->refreshButton()->setFocus(Qt::TabFocusReason);
        QWidget *ring = FocusRing::instance()->overlay();
        QVERIFY(ring);
        const QRect target(page->header()->refreshButton()->mapTo(page, QPoint(0, 0)), page->header()->refreshButton()->size());
        QVERIFY(ring->geometry().contains(target));
        saveScreenshot(*page, QStringLiteral("focus_ring_") + language);
        QTest::mouseClick(page->header()->settingsButton(), Qt::LeftButton);
        page->header()->settingsButton()->setFocus(Qt::MouseFocusReason);
        QVERIFY(!FocusRing::instance()->overlay());
    }

    void tabShortcutsAndTheTabBarsOwnButtons()
    {
        PageFixture fixture;
        ShownPage shown(fixture);
        QTabBar *tabs = shown.page->tabBar();
        QWidget *focus = shown.page->header()->refreshButton();
        focus->setFocus();
        const struct
        {
            int key;
            Qt::KeyboardModifiers modifiers;
            int tab;
        } steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                     {Qt::Key_PageDown, Qt::ControlModifier, 2},
                     {Qt::Key_Tab, Qt::ControlModifier, 0},
                     {Qt::Key_PageUp, Qt::ControlModifier, 2},
                     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
                     {Qt::Key_1, Qt::AltModifier, 0},
                     {Qt::Key_3, Qt::AltModifier, 2},
                     {Qt::Key_2, Qt::AltModifier, 1}};
        for (const auto &step : steps) {
            QTest::keyClick(focus, static_cast<Qt::Key>(step.key), step.modifiers);
            QCOMPARE(tabs->currentIndex(), step.tab);
        }

        shown.page->state().setLanguage(QStringLiteral("ja"));
        QTRY_COMPARE(tabs->accessibleName(), QStringLiteral("PC -> スマホ"));
        QCOMPARE(tabs->findChild<QToolButton *>(QStringLiteral("ScrollLeftButton"))->accessibleName(), QStringLiteral("タブを左へスクロール"));
        QCOMPARE(tabs->findChild<QToolButton *>(QStringLiteral("ScrollRightButton"))->accessibleName(), QStringLiteral("タブを右へスクロール"));
    }

    void recentFilesOpenFromKeyboardMouseMenuAndAction()
    {
        PageFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        ReceiverHomePageState &state = page->state();
        state.setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(state.languageCode, QStringLiteral("en"));
        const ReceivedFile file{QStringLiteral("report final.pdf"), 1536, QStringLiteral("/home/u/Documents/Corvane/report final.pdf")};
        state.setState([&] { state.receivedFiles.prepend(file); });
        ReceivedFileRow *row = page->receiveTab()->recentRows().first();
        QTRY_VERIFY(row->isVisible());
        QSignalSpy opened(page, &ReceiverHomePage::openFileRequested);
        QSignalSpy shownInFolder(page, &ReceiverHomePage::showInFolderRequested);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(accessible->role(), QAccessible::ListItem);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("report final.pdf, 1.5 KB"));
        QVERIFY(accessible->state().focusable);

        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        QTest::mouseDClick(row, Qt::LeftButton);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 3);
        for (const QList<QVariant> &call : std::as_const(opened))
            QCOMPARE(call.first().toString(), file.path);

        // The context menu, from the keyboard, in the interface language.
        QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(row->menu()->isVisible());
        const QList<QAction *> items = row->menu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QStringLiteral("Open"));
        QCOMPARE(items[1]->text(), QStringLiteral("Show in folder"));
        saveScreenshot(*page, QStringLiteral("recent_file_menu_en"));
        items[1]->trigger();
        row->menu()->close();
        QCOMPARE(shownInFolder.size(), 1);
        QCOMPARE(shownInFolder.first().first().toString(), file.path);
    }

    void progressIsNamedByItsStatusAndShowsSpeedWhileItRuns()
    {
        PageFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        ReceiverHomePageState &state = page->state();
        state.setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(state.languageCode, QStringLiteral("en"));
        TransferProgressBlock *block = page->progressBlock();
        QVERIFY(block->rateLabel()->isHidden());

        state.setState([&] {
            state.incomingFileName = QStringLiteral("big.bin");
            state.incomingTransport = QStringLiteral("fast");
            state.incomingTotalBytes = 10 * 1024 * 1024;
            state.receiveProgress = 0;
        });
        for (int step = 1; step <= 4; ++step) {
            QTest::qWait(300);
            state.setState([&] { state.receiveProgress = step * 0.05; });
        }
        QTRY_VERIFY(block->rateLabel()->isVisible());
        static const QRegularExpression rate(QStringLiteral("^\\d+(\\.\\d)? (B|KB|MB)/s( · \\d+:\\d\\d left)?$"));
        QVERIFY2(rate.match(block->rateLabel()->text()).hasMatch(), qPrintable(block->rateLabel()->text()));
        saveScreenshot(*page, QStringLiteral("progress_with_speed_en"));

        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(block->bar());
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Receiving over fast Wi-Fi."));
        QTRY_COMPARE(bar->valueInterface()->currentValue().toInt(), 200); // the last rebuild has come
        QCOMPARE(bar->text(QAccessible::Description), state.transferProgressLabel());
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 1000);

        state.setState([&] {
            state.incomingFileName.reset();
            state.incomingTotalBytes = 0;
        });
        QTRY_VERIFY(block->rateLabel()->isHidden());
    }

    void theHeaderStatusIsAnnouncedWhenItChanges()
    {
        PageFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ShownPage shown(fixture);
        QLabel *status = shown.page->header()->statusLabel();
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->role(), QAccessible::StatusBar);
        // Its name is its text: a change of it is a change of name, which the
        // accessibility bridge passes on (offscreen there is no bridge to watch).
        fixture.peripheral->setState(AdapterState::PoweredOff);
        QTRY_VERIFY(status->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), QStringLiteral("Bluetooth 꺼짐"));
        shown.page->state().setLanguage(QStringLiteral("zh"));
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), QStringLiteral("Bluetooth 已关闭"));
    }
};

QTEST_MAIN(KeyboardAndScreenReaderTest)
#include "test_keyboard_and_screen_reader.moc"
