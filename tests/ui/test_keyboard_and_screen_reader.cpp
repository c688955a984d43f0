/*
 * Checks that the page can be worked from the keyboard and that Qt's accessibility tree describes
 * it. The helpers at the top turn widgets and accessible nodes into names, page rectangles and a
 * reading order, which the test slots compare with what is on screen. Each test builds its own
 * AppFixture and a ShownPage on it, fills the state through the page's Application and acts on the
 * widgets with simulated input or accessible actions. Widgets can lag behind the state, so a test
 * waits for the change first and reads the details afterwards.
 */
#include "app_fixture.h"
#include "ui_support.h"

#include "ui/focus_ring.h"
#include "ui/folder/workspace_folder_bar.h"
#include "ui/log_tab.h"
#include "ui/receive/receive_tab.h"
#include "ui/receiver_header.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "ui/page_model.h"
#include "ui/send/send_file_list.h"
#include "ui/send/send_tab.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"
#include "ui/wifi/transfer_mode_selector.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Gives the name a screen reader would speak, or an empty string when the widget has no accessible
// interface; the Tab test treats a blank name as a failure.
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
    // Climbs the parents until it meets the content widget of a scroll area, then adds the
    // widget's place in that content to the area's place in the page, which leaves the scroll
    // offset out. A control at y 900 in the content of an area at page y 200 gives 1100, whether
    // the area is scrolled by 0 or by 300. The innermost scroll area decides, since the walk ends
    // there.
    for (QWidget *w = widget; w && w != page; w = w->parentWidget()) {
        QWidget *viewport = w->parentWidget();
        auto *area = viewport ? qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
        // Content of a scroll area: its own coordinates, placed where the area is.
        if (area && viewport == area->viewport())
            return QRect(area->mapTo(page, QPoint(0, 0)) + widget->mapTo(w, QPoint(0, 0)), widget->size());
    }
    return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
}

// Containers that a screen reader passes over without a word.
bool isContainer(QAccessible::Role role)
{
    // Roles outside this list count as content, so another kind of container enters the reading
    // order once it has a size and a name.
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::LayeredPane:
    case QAccessible::Window:
    case QAccessible::Border:
        return true;
    default:
        return false;
    }
}

// What a screen reader reads in order: shown controls and named things, depth first.
void readingOrder(QAccessibleInterface *node, QList<QAccessibleInterface *> &out, int depth = 0)
{
    // An invisible node ends its whole branch, while a node merely passed over below still has its
    // children visited. The depth limit bounds the recursion.
    if (!node || depth > 40 || node->state().invisible)
        return;
    const bool control = node->state().focusable || (node->actionInterface() && !node->actionInterface()->actionNames().isEmpty());
    // A control is listed even without a name, since the user can land on it; anything else needs
    // one. A node goes in before its children, so a list precedes its rows.
    if (!isContainer(node->role()) && !node->rect().isEmpty() && (control || !node->text(QAccessible::Name).trimmed().isEmpty()))
        out.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        readingOrder(node->child(i), out, depth + 1);
}

QString describe(QAccessibleInterface *node)
{
    return QStringLiteral("%1 '%2' at %3,%4")
        .arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())), node->text(QAccessible::Name))
        .arg(node->rect().x())
        .arg(node->rect().y());
}

// later comes before earlier on screen: wholly above it, or left of it on the same row.
bool readsBefore(const QRect &later, const QRect &earlier)
{
    // True means the two were read in the wrong order. If earlier covers x 200 to 259 and y 100 to
    // 119, and later covers x 10 to 149 and y 105 to 124, the rows overlap and 149 < 200, so the
    // result is true. Rectangles that overlap both ways give false, so a parent read before the
    // child inside it passes.
    if (later.bottom() < earlier.top())
        return true;
    const bool sameRow = later.top() <= earlier.bottom() && earlier.top() <= later.bottom();
    return sameRow && later.right() < earlier.left();
}

// Switches the page's language and waits until it shows it.
void useLanguage(Application &state, const QString &code)
{
    // The wait is on the language held by the state, so text in widgets may still need a wait of
    // its own. QTRY_COMPARE returns from this helper when it fails: the test is marked as failed,
    // but the caller goes on.
    state.language().choose(languageFromCode(code));
    QTRY_COMPARE(languageCode(state.language().language()), code);
}

// Writes files into the page's save folder and lists them.
void addFolderFiles(ReceiverHomePage &page, const QStringList &names)
{
    // Needs a save folder to be set, since path() is dereferenced. Each QFile closes as it leaves
    // the loop body, so its 5 bytes are written out before the refresh lists the folder.
    for (const QString &name : names) {
        QFile file(*page.application().saveFolder().path() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    QVERIFY(finishes(page.application().folderFiles().refresh()));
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
        AppFixture fixture;
        ShownPage shown(fixture);
        Application &state = shown.page->application();
        TransferModeOption *standard = shown.page->modeSelector()->option(TransferMode::Standard);
        TransferModeOption *fast = shown.page->modeSelector()->option(TransferMode::Fast);
        QAccessibleInterface *fastAccessible = QAccessible::queryAccessibleInterface(fast);
        QCOMPARE(fastAccessible->role(), QAccessible::RadioButton);

        // Arrow keys move along the group and choose.
        standard->setFocus(Qt::TabFocusReason);
        QTest::keyClick(standard, Qt::Key_Right);
        // The chosen mode is awaited first; focus and check marks must then agree with it, so an
        // arrow key has to move the three together.
        QTRY_COMPARE(state.mode().mode(), TransferMode::Fast);
        QVERIFY(fast->hasFocus() && fast->isChecked() && !standard->isChecked());
        QTest::keyClick(fast, Qt::Key_Left);
        QTRY_COMPARE(state.mode().mode(), TransferMode::Standard);

        // Space on the focused option.
        fast->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fast, Qt::Key_Space);
        QTRY_COMPARE(state.mode().mode(), TransferMode::Fast);

        // The action an assistive tool offers switches the mode and leaves one option checked.
        standard->setFocus(Qt::TabFocusReason);
        QAccessibleInterface *standardAccessible = QAccessible::queryAccessibleInterface(standard);
        // The action is taken by position and not by name, so the test does not depend on what it
        // is called, only on the first one choosing the option.
        const QStringList actions = standardAccessible->actionInterface()->actionNames();
        QVERIFY(!actions.isEmpty());
        standardAccessible->actionInterface()->doAction(actions.first());
        QTRY_COMPARE(state.mode().mode(), TransferMode::Standard);
        QVERIFY(standard->isChecked() && !fast->isChecked());
        QVERIFY(standardAccessible->state().checked && !fastAccessible->state().checked);
        fastAccessible->actionInterface()->doAction(fastAccessible->actionInterface()->actionNames().first());
        QTRY_COMPARE(state.mode().mode(), TransferMode::Fast);
        QVERIFY(!standardAccessible->state().checked && fastAccessible->state().checked);
    }

    void tabFollowsTheScreenWithANamedRingedStopEachTime_data()
    {
        // Column names must match the QFETCH names in the test below. Each row is a separate run
        // with its own fixture; tab is the index given to the tab bar, and 380 by 640 is the
        // window's minimum size, where the layout is tightest.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("tab");
        QTest::newRow("420 ko receive") << QSize(420, 760) << "ko" << 0;
        QTest::newRow("380 en receive") << QSize(380, 640) << "en" << 0;
        QTest::newRow("380 en send") << QSize(380, 640) << "en" << 1;
        QTest::newRow("420 ja log") << QSize(420, 760) << "ja" << 2;
    }

    void tabFollowsTheScreenWithANamedRingedStopEachTime()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QFETCH(int, tab);
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ShownPage shown(fixture, size);
        ReceiverHomePage *page = shown.page.get();
        useLanguage(page->application(), language);
        for (int i = 1; i <= 3; ++i)
            page->application().receivedFiles().add(ReceivedFile{QStringLiteral("file-%1.txt").arg(i), i * 2048, QStringLiteral("/tmp/file-%1.txt").arg(i)});
        addFolderFiles(*page, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        // One file is selected because the send tab's clear and send buttons are expected among
        // the stops further down, and Qt's Tab chain skips disabled widgets.
        page->application().folderFiles().toggle(page->application().folderFiles().files().first(), true);
        for (int i = 0; i < 30; ++i)
            page->application().log().append(QStringLiteral("line %1").arg(i));
        page->tabBar()->setCurrentIndex(tab);
        QTRY_COMPARE(page->sendTab()->listBox()->model()->rowCount(), 3);
        // At least 30 and not exactly 30, which leaves room for lines the application logs by
        // itself.
        QTRY_VERIFY(page->logTab()->list()->count() >= 30);
        QTest::qWait(50);

        page->header()->languageMenu()->setFocus(Qt::TabFocusReason);
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QList<QWidget *> stops{first};
        // Walks the Tab chain by sending each key to whatever has the focus, until it returns to
        // the start. Sixty steps bound the walk; a chain that has not closed by then fails the
        // check after the loop.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *current = QApplication::focusWidget();
            if (current == first)
                break;
            stops.append(current);
        }
        QCOMPARE(QApplication::focusWidget(), first); // the chain closes
        // A chain that closed after a few stops would leave the checks below little to test, so a
        // minimum length is required.
        QVERIFY(stops.size() >= 8);
        for (qsizetype i = 0; i < stops.size(); ++i) {
            QWidget *stop = stops[i];
            const QString where = QStringLiteral("stop %1: %2").arg(i).arg(QString::fromLatin1(stop->metaObject()->className()));
            QVERIFY2(!accessibleName(stop).trimmed().isEmpty(), qPrintable(where));
            if (i == 0)
                continue;
            const QRect previous = layoutRect(stops[i - 1], page);
            const QRect current = layoutRect(stop, page);
            // Controls of different heights can share a row, so centres are compared with some
            // slack. Heights 40 and 32 give 32 / 2 + 4 = 20: centres less than 20 apart are one
            // row, and the next control must start further right. Otherwise it must start below,
            // with 4 pixels of overlap allowed: after a bottom edge of 139, a top of 135 passes
            // and 134 fails.
            const bool sameRow = qAbs(current.center().y() - previous.center().y()) < qMin(current.height(), previous.height()) / 2 + 4;
            QVERIFY2(sameRow ? current.left() > previous.left() : current.top() >= previous.bottom() - 4,
                     qPrintable(where + QStringLiteral(" is not after the one before it")));
        }
        // The body's own controls, in the order they are drawn.
        QList<QWidget *> body;
        if (tab == 1) {
            SendTab *send = page->sendTab();
            // The files are one stop, a list whose rows the arrow keys choose.
            body << send->selectAllButton() << send->clearButton() << send->refreshButton() << send->addFilesButton()
                 << send->listBox() << send->sendButton();
        } else if (tab == 2) {
            body << page->logTab()->list();
        }
        // The list is empty on the receive tab, which is held only to the position checks above.
        // Elsewhere the slice must match exactly, so an extra stop between two of these controls
        // fails just as a missing one does.
        if (!body.isEmpty()) {
            const qsizetype start = stops.indexOf(body.first());
            QVERIFY2(start >= 0, "Tab never reaches the body");
            QCOMPARE(stops.mid(start, body.size()), body);
        }

        // Keyboard focus shows a ring around the control; a click takes it away.
        page->header()->refreshButton()->setFocus(Qt::TabFocusReason);
        QWidget *ring = FocusRing::instance()->overlay();
        QVERIFY(ring);
        const QRect target(page->header()->refreshButton()->mapTo(page, QPoint(0, 0)), page->header()->refreshButton()->size());
        QVERIFY(ring->geometry().contains(target));
        saveScreenshot(*page, QStringLiteral("focus_ring_%1_%2").arg(language).arg(tab));
        QTest::mouseClick(page->header()->settingsButton(), Qt::LeftButton);
        // The focus is also set with a mouse reason, so the outcome does not depend on whether
        // this button takes the focus from a click.
        page->header()->settingsButton()->setFocus(Qt::MouseFocusReason);
        QVERIFY(!FocusRing::instance()->overlay());
    }

    void tabShortcutsAndTheTabBarsOwnButtons()
    {
        AppFixture fixture;
        ShownPage shown(fixture);
        QTabBar *tabs = shown.page->tabBar();
        QWidget *focus = shown.page->header()->refreshButton();
        // The keys below are sent to this header button, so the shortcuts have to work while the
        // focus is outside the tab bar.
        focus->setFocus();
        // The steps build on each other from tab 0, so their order matters. Ctrl+Tab and
        // Ctrl+PageDown go forward and wrap from 3 to 0; Ctrl+PageUp and Ctrl+Shift+Tab go back,
        // wrapping from 0 to 3. Alt with a digit jumps straight to the digit minus one, so Alt+4
        // selects index 3.
        const struct
        {
            int key;
            Qt::KeyboardModifiers modifiers;
            int tab;
        } steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                     {Qt::Key_PageDown, Qt::ControlModifier, 2},
                     {Qt::Key_Tab, Qt::ControlModifier, 3},
                     {Qt::Key_Tab, Qt::ControlModifier, 0},
                     {Qt::Key_PageUp, Qt::ControlModifier, 3},
                     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
                     {Qt::Key_1, Qt::AltModifier, 0},
                     {Qt::Key_4, Qt::AltModifier, 3},
                     {Qt::Key_3, Qt::AltModifier, 2},
                     {Qt::Key_2, Qt::AltModifier, 1}};
        for (const auto &step : steps) {
            QTest::keyClick(focus, static_cast<Qt::Key>(step.key), step.modifiers);
            QCOMPARE(tabs->currentIndex(), step.tab);
        }

        shown.page->application().language().choose(languageFromCode(QStringLiteral("ja")));
        // The last step above left tab 1 current, and the bar's accessible name is expected to be
        // that tab's label. Changing the steps so that they end elsewhere changes the name to
        // expect here.
        QTRY_COMPARE(tabs->accessibleName(), QStringLiteral("PC -> スマホ"));
        QCOMPARE(tabs->findChild<QToolButton *>(QStringLiteral("ScrollLeftButton"))->accessibleName(), QStringLiteral("タブを左へスクロール"));
        QCOMPARE(tabs->findChild<QToolButton *>(QStringLiteral("ScrollRightButton"))->accessibleName(), QStringLiteral("タブを右へスクロール"));
    }

    void enterAndSpacePressEveryButton_data()
    {
        QTest::addColumn<int>("key");
        // Return is the key in the main block and Enter the one on the keypad; Qt gives them
        // different codes, so each gets a row.
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void enterAndSpacePressEveryButton()
    {
        QFETCH(int, key);
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        QTRY_VERIFY(page->application().receiving().isReceiving());
        QTRY_VERIFY(page->header()->receiveToggle()->isEnabled()); // the rebuild after the start has run
        // The toggle comes first, so the remaining buttons are pressed after the request to stop
        // receiving. The check after the loop depends on that press.
        QAbstractButton *buttons[] = {page->header()->receiveToggle(), page->header()->settingsButton(), page->header()->refreshButton(),
                                      page->folderBar()->changeButton(), page->receiveTab()->wifiRefreshButton()};
        for (QAbstractButton *button : buttons) {
            // The signal is emitted during keyClick, so the count needs no wait. Exactly one is
            // required, which catches a key press handled twice as well as one ignored.
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, static_cast<Qt::Key>(key));
            QVERIFY2(clicked.size() == 1, qPrintable(button->accessibleName()));
        }
        // The toggle's press stopped receiving.
        QTRY_VERIFY(!page->application().receiving().isReceiving());
    }

    void theLogIsANamedListToReadByKeyboard()
    {
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        Application &state = page->application();
        useLanguage(state, QStringLiteral("en"));
        // Filling the log up to its cap keeps the expected count exact even if the application has
        // logged lines of its own. The phrase is repeated six times so that each message is long
        // enough to wrap.
        for (int i = 0; i < ActivityLog::kCap; ++i)
            state.log().append(QStringLiteral("line %1: ").arg(i) + QStringLiteral("a long message that wraps ").repeated(6));
        page->tabBar()->setCurrentIndex(2);
        QListWidget *list = page->logTab()->list();
        QTRY_COMPARE(list->count(), ActivityLog::kCap);

        QAccessibleInterface *log = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(log->role(), QAccessible::List);
        QCOMPARE(log->text(QAccessible::Name), QStringLiteral("Activity log"));
        QCOMPARE(log->childCount(), ActivityLog::kCap);
        // Row 0 must match the first entry of lines(), so the list keeps the log's own order; the
        // later checks on row 1 rely on this too.
        QAccessibleInterface *newest = log->child(0);
        QCOMPARE(newest->role(), QAccessible::ListItem);
        QCOMPARE(newest->text(QAccessible::Name), state.log().lines().first());
        // A line of the log is read, not toggled.
        QVERIFY(!newest->actionInterface() || newest->actionInterface()->actionNames().isEmpty());

        // A keyboard stop that scrolls by page and moves by line.
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Home);
        QScrollBar *bar = list->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        // The first page takes the current line to the foot of the view, the next scrolls.
        QTest::keyClick(list, Qt::Key_PageDown);
        QTest::keyClick(list, Qt::Key_PageDown);
        QTRY_VERIFY(bar->value() > 0);
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
        QAccessibleInterface *current = log->focusChild();
        QVERIFY(current);
        QCOMPARE(current->text(QAccessible::Name), state.log().lines().at(1));
        QVERIFY(current->state().focused);
        // The whole line is its tooltip, however it is wrapped.
        QCOMPARE(list->currentItem()->toolTip(), state.log().lines().at(1));

        // Copy, from a context menu the keyboard opens.
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        // The menu is looked up as a child of the list. It has to open without blocking: a menu
        // run with exec() would keep the test inside keyClick until it closed.
        QMenu *menu = list->findChild<QMenu *>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Copy"));
        saveScreenshot(*page, QStringLiteral("log_copy_menu_en"));
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QGuiApplication::clipboard()->text(), state.log().lines().at(1));
    }

    void controlsSayWhatTheyAreAndWhatStateTheyAreIn()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        Application &state = page->application();
        QTRY_VERIFY(state.receiving().isReceiving());

        // The receiving switch: a check box named once, checked while receiving; its tooltip says what a press does.
        IconButton *toggle = page->header()->receiveToggle();
        QAccessibleInterface *receiving = QAccessible::queryAccessibleInterface(toggle);
        QCOMPARE(receiving->role(), QAccessible::CheckBox);
        QCOMPARE(receiving->text(QAccessible::Name), QStringLiteral("PC 수신"));
        QVERIFY(receiving->state().checkable);
        QTRY_VERIFY(receiving->state().checked); // once the page has redrawn
        QCOMPARE(toggle->toolTip(), QStringLiteral("PC 수신 끄기"));
        toggle->click();
        QTRY_VERIFY(!state.receiving().isReceiving());
        QTRY_VERIFY(!receiving->state().checked);
        // The name is the same in both states, and only the checked flag and the tooltip change. A
        // name that changed as well would make a reader announce the state twice.
        QCOMPARE(receiving->text(QAccessible::Name), QStringLiteral("PC 수신"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("PC 수신 켜기"));

        // Page tabs: the current one is selected; focused only while the bar has the focus.
        QTabBar *tabs = page->tabBar();
        QAccessibleInterface *tabList = QAccessible::queryAccessibleInterface(tabs);
        QCOMPARE(tabList->role(), QAccessible::PageTabList);
        QList<QAccessibleInterface *> pageTabs;
        for (int i = 0; i < tabList->childCount(); ++i) {
            // Filtered by role, because the accessible children of a QTabBar also include its
            // scroll buttons.
            if (tabList->child(i)->role() == QAccessible::PageTab)
                pageTabs << tabList->child(i);
        }
        QCOMPARE(pageTabs.size(), 4);
        // The focus is put on a header button first, so that tab 1 can be seen to become selected
        // without being reported as focused.
        page->header()->refreshButton()->setFocus(Qt::TabFocusReason);
        tabs->setCurrentIndex(1);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pageTabs[i]->state().selected, i == 1);
            QVERIFY(!pageTabs[i]->state().focused);
        }
        tabs->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pageTabs[i]->state().focused, i == 1);

        // Recent files are items of a list named by its caption.
        tabs->setCurrentIndex(0);
        state.receivedFiles().add(ReceivedFile{QStringLiteral("a.txt"), 10, QStringLiteral("/tmp/a.txt")});
        // The row is fetched before the wait, so recentRows() must already hold one here; the wait
        // only covers its becoming visible.
        ReceivedFileRow *row = page->receiveTab()->recentRows().first();
        QTRY_VERIFY(row->isVisible());
        QAccessibleInterface *recent = QAccessible::queryAccessibleInterface(row)->parent();
        QCOMPARE(recent->role(), QAccessible::List);
        QCOMPARE(recent->text(QAccessible::Name), QStringLiteral("최근 받은 파일"));

        // No panel is announced as a frame of its own.
        QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(page)};
        // Visits the whole tree with a list used as a stack. Unlike readingOrder() it does not
        // skip invisible nodes, so panels on tabs that are not showing are checked too.
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeLast();
            QVERIFY2(node->role() != QAccessible::Border, qPrintable(describe(node)));
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
    }

    void theTreeReadsInScreenOrder_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("receive") << 0;
        QTest::newRow("send") << 1;
        QTest::newRow("log") << 2;
    }

    void theTreeReadsInScreenOrder()
    {
        QFETCH(int, tab);
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        Application &state = page->application();
        addFolderFiles(*page, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        state.receivedFiles().add(ReceivedFile{QStringLiteral("a.txt"), 10, QStringLiteral("/tmp/a.txt")});
        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        state.log().append(QStringLiteral("first"));
        state.log().append(QStringLiteral("second"));
        page->tabBar()->setCurrentIndex(tab);
        // The rectangles below are read once, without retries, so queued layout work has to be
        // done first.
        QTest::qWait(50);

        QList<QAccessibleInterface *> order;
        readingOrder(QAccessible::queryAccessibleInterface(page), order);
        QVERIFY(order.size() >= 10);
        // Each node is compared only with the one read just before it, which is enough to catch a
        // step backwards on screen. The minimum of 10 above keeps a nearly empty tree from
        // passing.
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(!readsBefore(order[i]->rect(), order[i - 1]->rect()),
                     qPrintable(describe(order[i]) + QStringLiteral(" is read after ") + describe(order[i - 1])));
    }

    void recentFilesOpenFromKeyboardMouseMenuAndAction()
    {
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        Application &state = page->application();
        useLanguage(state, QStringLiteral("en"));
        // The size is picked for its rounding: 1536 / 1024 gives the 1.5 KB expected in the row's
        // name. The test does not create the file; it checks the path carried by the request
        // signals.
        const ReceivedFile file{QStringLiteral("report final.pdf"), 1536, QStringLiteral("/home/u/Documents/Corvane/report final.pdf")};
        state.receivedFiles().add(file);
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
        // Return, a double click and the accessible press must each ask once, making 3. A double
        // click also delivers ordinary press and release events, so a row that opened on a single
        // click as well would push the count higher.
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
        AppFixture fixture;
        ShownPage shown(fixture);
        ReceiverHomePage *page = shown.page.get();
        Application &state = page->application();
        useLanguage(state, QStringLiteral("en"));
        TransferProgressBlock *block = page->progressBlock();
        QVERIFY(block->rateLabel()->isHidden());

        const qint64 total = 10 * 1024 * 1024;
        state.incoming().showUpload(1, QStringLiteral("big.bin"), total, 0);
        // The pauses put time between the samples, which a speed needs. Each step adds a twentieth
        // of 10 MiB, or 512 KiB, so the last one reaches 4 / 20 of the total, which the bar shows
        // as 200 out of 1000.
        for (int step = 1; step <= 4; ++step) {
            QTest::qWait(300);
            state.incoming().showUpload(1, QStringLiteral("big.bin"), total, step * total / 20);
        }
        QTRY_VERIFY(block->rateLabel()->isVisible());
        // Accepts a speed with at most one decimal, alone or followed by the time left, such as
        // "1.7 MB/s" or "1.7 MB/s · 0:05 left". The exact figures depend on timing, so only the
        // form is checked.
        static const QRegularExpression rate(QStringLiteral("^\\d+(\\.\\d)? (B|KB|MB)/s( · \\d+:\\d\\d left)?$"));
        QVERIFY2(rate.match(block->rateLabel()->text()).hasMatch(), qPrintable(block->rateLabel()->text()));
        saveScreenshot(*page, QStringLiteral("progress_with_speed_en"));

        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(block->bar());
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Receiving over fast Wi-Fi."));
        QTRY_COMPARE(bar->valueInterface()->currentValue().toInt(), 200); // the last rebuild has come
        // The description is compared with a PageModel built from the same state, so the bar and
        // the page's own wording cannot drift apart.
        QCOMPARE(bar->text(QAccessible::Description), PageModel(state).transferProgressLabel());
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 1000);

        state.incoming().clear();
        QTRY_VERIFY(block->rateLabel()->isHidden());
    }

    void theHeaderStatusIsAnnouncedWhenItChanges()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        ShownPage shown(fixture);
        QLabel *status = shown.page->header()->statusLabel();
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->role(), QAccessible::StatusBar);
        // Its name is its text: a change of it is a change of name, which the
        // accessibility bridge passes on (offscreen there is no bridge to watch).
        fixture.peripheral->setState(AdapterState::PoweredOff);
        // The label is hidden while the adapter is on, so its becoming visible shows that the
        // header has taken in the new state. Only then is the name read without a retry.
        QTRY_VERIFY(status->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), QStringLiteral("Bluetooth 꺼짐"));
        shown.page->application().language().choose(languageFromCode(QStringLiteral("zh")));
        // Only the language changes here and the adapter sends nothing new, so the status has to
        // be worded again from the state already held.
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), QStringLiteral("Bluetooth 已关闭"));
    }
};

QTEST_MAIN(KeyboardAndScreenReaderTest)
#include "test_keyboard_and_screen_reader.moc"
