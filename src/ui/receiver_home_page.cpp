/*
 * Builds one window page from child widgets and keeps it in step with a page model. Display runs
 * one way: the model's changed signal, or a tab change, runs rebuild(), which pushes model values
 * into the widgets. Input runs the other way: connectControls() passes widget signals to the
 * application's services, and start() launches those that are coroutines. Tab bar, body stack and
 * key arrays share one index order. Sending is a chain of coroutines that waits on the phone
 * sheet, so the page may be gone when one resumes. Focus and the gutter scroll bar are state the
 * page itself carries from one rebuild or tab change to the next.
 */
#include "ui/receiver_home_page.h"

#include "platform/folder_picker.h"
#include "ui/drop_hint.h"

#include "ui/folder/workspace_folder_bar.h"
#include "ui/history_tab.h"
#include "ui/log_tab.h"
#include "ui/page_tab_bar.h"
#include "ui/receive/receive_tab.h"
#include "ui/receiver_header.h"
#include "ui/send/phone_sheet.h"
#include "ui/send/send_tab.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"
#include "ui/wifi/transfer_mode_selector.h"
#include "app/application.h"
#include "platform/async.h"
#include "services/activity_log.h"
#include "services/autostart/auto_start.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/folder/folder_choice.h"
#include "services/folder/folder_files.h"
#include "services/history/transfer_history.h"
#include "services/interface_language.h"
#include "services/receive/receive_switch.h"
#include "services/send/phone_scanner.h"
#include "services/send/send_job.h"
#include "services/send/sender.h"
#include "services/transfer_mode_switch.h"
#include "services/wifi/wifi_info.h"
#include "ui/page_model.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Puts a tab body into a frameless scroll area whose own bars are both off; followBodyScrollBar()
// later ties the area's hidden vertical bar to the visible one in the gutter. setWidget() gives
// the area ownership of the body, which is why the receive and send tabs can be created without a
// parent.
QScrollArea *scrolling(QWidget *body, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidget(body);
    // The body takes the viewport's width, which matters because no horizontal bar exists to reach
    // anything wider.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's gutter bar shows the position; the area's own bar would narrow the panels.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus); // a frame, not a control: Tab goes to what is inside
    area->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the body's background filling on; left on, it
    // would cover the page's background.
    body->setAutoFillBackground(false);
    return area;
}

} // namespace

// The initialisers run in the order the header declares the members, so a container such as
// m_column or m_tabPanel must be declared before the widgets that take it as parent. The four tab
// bodies start without a parent and get one when they enter the stack. The constructor's body then
// lays out, connects, and fills everything in with a first rebuild().
ReceiverHomePage::ReceiverHomePage(Application &application, QWidget *parent)
    : QWidget(parent)
    , m_application(application)
    , m_model(new PageModel(application, this))
    , m_column(new QWidget(this))
    , m_header(new ReceiverHeader(m_column))
    , m_folderBar(new WorkspaceFolderBar(m_column))
    , m_tabPanel(new CompactPanel(4, m_column))
    , m_tabBar(new PageTabBar(m_tabPanel))
    , m_modePanel(new CompactPanel(10, m_column))
    , m_modeSelector(new TransferModeSelector(m_modePanel))
    , m_wifiNotice(new WifiMatchNotice(m_modePanel))
    , m_progress(new TransferProgressBlock(m_column))
    , m_endingLine(new StatusText(m_column))
    , m_bodies(new QStackedWidget(m_column))
    , m_receiveTab(new ReceiveTab)
    , m_sendTab(new SendTab)
    , m_logTab(new LogTab)
    , m_historyTab(new HistoryTab)
    , m_bodyScrollBar(new QScrollBar(Qt::Vertical, m_column))
    , m_dropHint(new DropHint(this))
    , m_cancelShortcut(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("page"));
    // A QWidget subclass paints no style sheet background without this attribute; the object name
    // lets a style sheet select just this widget.
    setAttribute(Qt::WA_StyledBackground);

    // The column is centred and at most 500 px wide; wider windows show page
    // background at the sides.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    // The large stretch gives a narrow window almost wholly to the column, and the maximum width
    // hands the rest to the sides: a 900 px window leaves about 200 px on each.
    outer->addWidget(m_column, 1000);
    outer->addStretch(1);
    m_column->setMaximumWidth(kMaximumContentWidth);

    // The right margin is the gutter of the bodies' scroll bar: the upper areas
    // keep it as space, so every panel has the same width.
    constexpr int kMargin = 12;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(kMargin, kMargin, 0, kMargin);
    column->setSpacing(10);
    auto *upper = new QVBoxLayout;
    upper->setContentsMargins(0, 0, kMargin, 0);
    upper->setSpacing(10);
    upper->addWidget(m_header);
    upper->addWidget(m_folderBar);

    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setIconSize(QSize(18, 18));
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->setStyleSheet(QStringLiteral(
                                "QTabBar::tab { background: transparent; border: none; padding: 8px 6px; color: %1; }"
                                " QTabBar::tab:selected { color: %2; font-weight: bold; border-bottom: 2px solid %2; }")
                                .arg(theme::css(theme::mutedGrey), theme::css(theme::seedGreen)));
    // The history is a tab of its own rather than a panel behind the log: it
    // has its own actions (open, show in folder, clear) and Alt+4 reaches it
    // like the others.
    for (int i = 0; i < 4; ++i)
        m_tabBar->addTab(QString());
    // The tabs are still blank here. The rebuild() that closes the constructor names them, because
    // m_tabLook starts empty and so differs from the first look it computes.
    m_tabPanel->content()->addWidget(m_tabBar);
    upper->addWidget(m_tabPanel);

    m_modePanel->content()->addWidget(m_modeSelector);
    m_modePanel->content()->addWidget(m_wifiNotice);
    upper->addWidget(m_modePanel);
    upper->addWidget(m_progress);
    m_endingLine->setWordWrap(true);
    m_endingLine->hide();
    upper->addWidget(m_endingLine);
    column->addLayout(upper);

    // The order of these four pages must match the tabs, since the tab index is passed to the
    // stack unchanged: 0 receive, 1 send, 2 log, 3 history. kSendTabIndex and the arrays in
    // rebuild() depend on the same order.
    m_bodies->addWidget(scrolling(m_receiveTab, m_bodies));
    m_bodies->addWidget(scrolling(m_sendTab, m_bodies));
    m_bodies->addWidget(m_logTab);
    m_bodies->addWidget(m_historyTab);
    auto *bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(0);
    bodyRow->addWidget(m_bodies, 1);
    m_bodyScrollBar->setFixedWidth(kMargin);
    m_bodyScrollBar->setFocusPolicy(Qt::NoFocus);
    m_bodyScrollBar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }"
        " QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; margin: 0 3px; }"
        " QScrollBar::handle:vertical:hover { background: %2; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                                       .arg(theme::css(theme::controlOutline), theme::css(theme::mutedGrey)));
    // The hidden bar keeps its 12 px, so a body does not widen when it stops needing to scroll. In
    // a 400 px column the upper panels get 400 - 12 - 12 = 376 px, and the bodies get the same 376
    // px beside the gutter.
    QSizePolicy gutter = m_bodyScrollBar->sizePolicy();
    gutter.setRetainSizeWhenHidden(true);
    m_bodyScrollBar->setSizePolicy(gutter);
    m_bodyScrollBar->hide();
    bodyRow->addWidget(m_bodyScrollBar);
    column->addLayout(bodyRow, 1);
    // Slots run in the order they were connected, so the stack switches first.
    // followBodyScrollBar() and the refresh in connectControls() both read the stack's current
    // widget and would see the previous tab if they ran earlier.
    connect(m_tabBar, &QTabBar::currentChanged, m_bodies, &QStackedWidget::setCurrentIndex);
    connect(m_tabBar, &QTabBar::currentChanged, this, &ReceiverHomePage::followBodyScrollBar);
    connect(m_tabBar, &QTabBar::currentChanged, this, &ReceiverHomePage::rebuild);
    // Called by hand for the first tab: its currentChanged was emitted while the tabs were being
    // added, before these connections existed.
    followBodyScrollBar();
    addTabShortcuts();

    // The clock runs for the page's lifetime and only supplies sample times. The timer is merely
    // configured here; updateRate() starts and stops it.
    m_clock.start();
    m_rateTimer.setInterval(1000);
    connect(&m_rateTimer, &QTimer::timeout, this, &ReceiverHomePage::updateRate);
    connect(m_receiveTab, &ReceiveTab::openFileRequested, this, &ReceiverHomePage::openFileRequested);
    connect(m_receiveTab, &ReceiveTab::showInFolderRequested, this, &ReceiverHomePage::showInFolderRequested);
    connect(m_historyTab, &HistoryTab::openFileRequested, this, &ReceiverHomePage::openFileRequested);
    connect(m_historyTab, &HistoryTab::showInFolderRequested, this, &ReceiverHomePage::showInFolderRequested);

    // Comes after the stack's own connection to currentChanged, as the send list's refresh relies
    // on that order.
    connectControls();
    connect(m_model, &PageModel::changed, this, &ReceiverHomePage::rebuild);
    rebuild();
}

ReceiverHomePage::~ReceiverHomePage() = default;

// Lets an operation run without anyone awaiting it. A QCoro task begins when its function is
// called, so the part up to its first suspension has already run by the time it arrives here.
void ReceiverHomePage::start(QCoro::Task<> operation)
{
    // The page has nothing to do when an operation ends: the services show
    // its outcome and guard their own lifetimes. The application is the
    // context, not the page: an operation may end while the page's widgets
    // are being destroyed.
    QCoro::connect(std::move(operation), &m_application, [] {});
}

// Joins the widgets' signals to the services. Plain slots are connected directly; operations that
// return a task go through start(), as a task has to be handed on to someone.
void ReceiverHomePage::connectControls()
{
    // A reference to the application itself, so the lambdas that capture it by reference stay
    // valid after this function returns.
    Application &app = m_application;
    connect(m_header->languageMenu(), &LanguageMenu::languageChosen, this,
            [this, &app](Language language) { start(app.language().choose(language)); });
    // The service's state at the moment of the press picks the direction, not the button's own
    // check mark, which could differ from it.
    connect(m_header->receiveToggle(), &QToolButton::clicked, this, [this, &app] {
        if (app.receiving().isReceiving())
            start(app.receiving().stop());
        else
            start(app.receiving().start());
    });
    connect(m_header->settingsButton(), &QToolButton::clicked, this, [this, &app] { start(app.bluetooth().openSettings()); });
    connect(m_header->refreshButton(), &QToolButton::clicked, &app.bluetooth(), &BluetoothRoles::refreshStatus);
    connect(m_folderBar->changeButton(), &QToolButton::clicked, this, [this, &app] { start(app.folderChoice().pick()); });
    connect(m_receiveTab, &ReceiveTab::wifiRefreshRequested, this, [this, &app] { start(app.wifi().refresh()); });
    connect(m_modeSelector, &TransferModeSelector::modeChosen, this, [this, &app](TransferMode mode) { start(app.mode().choose(mode)); });
    connect(m_receiveTab, &ReceiveTab::autoStartToggled, this, [this, &app](bool enabled) { start(app.autoStart().set(enabled)); });
    connect(m_sendTab, &SendTab::selectAllRequested, &app.folderFiles(), &FolderFiles::selectAll);
    connect(m_sendTab, &SendTab::clearRequested, &app.folderFiles(), &FolderFiles::clearSelection);
    connect(m_sendTab, &SendTab::refreshRequested, this, [this, &app] { start(app.folderFiles().refresh()); });
    // Files added or removed by other programs show up when the list is
    // looked at, without watching the folder (a watcher would list it all
    // again for every file received).
    connect(m_tabBar, &QTabBar::currentChanged, this, [this, &app] {
        // The send tab sits inside a scroll area, so the stack's current widget is that area and
        // never the tab itself; hence the ancestor test instead of a comparison.
        if (m_bodies->currentWidget()->isAncestorOf(m_sendTab))
            start(app.folderFiles().refresh());
    });
    connect(m_sendTab, &SendTab::addFilesRequested, this, [this] { start(pickFilesToSend()); });
    connect(m_sendTab, &SendTab::selectionChanged, &app.folderFiles(), &FolderFiles::toggle);
    connect(m_sendTab, &SendTab::sendRequested, this, [this] { start(chooseAndSend()); });
    connect(m_progress, &TransferProgressBlock::cancelRequested, &app.sender(), &Sender::cancel);
    connect(m_historyTab, &HistoryTab::clearRequested, &app, &Application::clearHistory);
    // Live only while a send runs: the phone sheet and menus keep Escape otherwise.
    m_cancelShortcut->setEnabled(false);
    // Escape goes through the button rather than straight to the sender, so it does nothing when
    // the button is disabled, just like a mouse press.
    connect(m_cancelShortcut, &QShortcut::activated, m_progress->cancelButton(), &QPushButton::click);
}

// Checks the selection, makes sure a scan is running, waits for the sheet, then sends. It ends
// early without sending when the selection check fails or no phone comes back.
QCoro::Task<> ReceiverHomePage::chooseAndSend()
{
    Application &app = m_application;
    if (!app.sender().checkSelection())
        co_return;
    // Not awaited: its first part (the emptied list, the flag) runs before the
    // sheet is built.
    if (!app.scanner().isScanning())
        start(app.scanner().start());
    const std::optional<DiscoveredPhone> chosen = co_await showPhoneSheet(app.scanner().choice());
    // None also when the sheet went away with the page: this is not touched then.
    if (!chosen)
        co_return;
    // After the wait only app is used, a reference kept in the coroutine's frame; no member of the
    // page is read from here on.
    app.scanner().choose(*chosen);
    co_await app.sender().send(*chosen);
}

// Null once the sheet is deleted. A finished sheet waits for deleteLater() and can still be
// returned for a moment, so callers that mean an open sheet also test isVisible().
PhoneSheet *ReceiverHomePage::phoneSheet() const
{
    return m_phoneSheet;
}

namespace {

// The send tab's place in the tab bar and the stack; it has to change if the tabs are reordered.
constexpr int kSendTabIndex = 1;

// The local files among dragged URLs; none when anything else is dragged.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // URLs that are not local are skipped one by one: two files dragged together with a web
    // address give two paths. The test looks at the URL's scheme only, so a folder passes as well.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

void ReceiverHomePage::addFiles(const QStringList &paths)
{
    // When the service returns an empty list the page stays on the tab it shows.
    if (m_application.folderFiles().addFiles(paths).isEmpty())
        return;
    m_tabBar->setCurrentIndex(kSendTabIndex);
}

void ReceiverHomePage::sendFiles(const QStringList &paths)
{
    if (m_application.folderFiles().addFiles(paths).isEmpty())
        return;
    m_tabBar->setCurrentIndex(kSendTabIndex);
    // The files have joined the list by now even if this is false; only the sheet is held back, so
    // that no second one opens over the first or during a send.
    if (!m_application.sender().isSending() && !(m_phoneSheet && m_phoneSheet->isVisible()))
        start(chooseAndSend());
}

QCoro::Task<> ReceiverHomePage::pickFilesToSend()
{
    // Taken before the wait, because the page can be destroyed while the dialog is open and its
    // members must not be touched after that.
    const QPointer<ReceiverHomePage> self(this);
    // The platform's folderPicker must be set: it is dereferenced without a test.
    FolderPicker &picker = *m_application.platform().folderPicker;
    const QStringList files = co_await picker.pickFiles(QDir::homePath());
    if (self)
        addFiles(files);
}

void ReceiverHomePage::dragEnterEvent(QDragEnterEvent *event)
{
    // An enter event left unaccepted means Qt offers this widget no drop, so the hint appears just
    // for drags that hold a local file.
    if (droppedFiles(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
    m_dropHint->setText(m_model->text()(QStringLiteral("dropFilesHere")));
    m_dropHint->setGeometry(rect());
    // Lifts the hint above siblings created after it, such as a phone sheet.
    m_dropHint->raise();
    m_dropHint->show();
}

void ReceiverHomePage::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropHint->hide();
    QWidget::dragLeaveEvent(event);
}

void ReceiverHomePage::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the hint is hidden here too, ahead of the early
    // return.
    m_dropHint->hide();
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    // Dropped files are only pointed at, never copied or moved.
    event->setDropAction(Qt::LinkAction);
    // Not acceptProposedAction(), which would put the proposed action back in place of the link
    // action.
    event->accept();
    addFiles(files);
}

void ReceiverHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The hint is in no layout, so it has to be resized by hand to keep covering the page.
    m_dropHint->setGeometry(rect());
}

// Opens the sheet as a child of the page and suspends until its finished signal, whose first
// argument becomes the result. The sheet is created anew on each call, and m_phoneSheet tracks it
// for the shortcuts and sendFiles().
QCoro::Task<std::optional<DiscoveredPhone>> ReceiverHomePage::showPhoneSheet(std::optional<DiscoveredPhone> choice)
{
    auto *sheet = new PhoneSheet(*m_model, std::move(choice), this);
    m_phoneSheet = sheet;
    connect(sheet, &PhoneSheet::searchToggleRequested, this, [this] {
        PhoneScanner &scanner = m_application.scanner();
        start(scanner.isScanning() ? scanner.stop() : scanner.start());
    });
    sheet->show();
    sheet->raise();
    // The keyboard starts on the first phone if one is listed and visible, otherwise on the search
    // button, so the focus does not stay behind the sheet.
    if (!sheet->rows().isEmpty() && sheet->rows().constFirst()->isVisible())
        sheet->rows().constFirst()->setFocus(Qt::PopupFocusReason);
    else
        sheet->searchButton()->setFocus(Qt::PopupFocusReason);

    const QPointer<PhoneSheet> watched = sheet;
    const auto result = co_await nextSignal(sheet, &PhoneSheet::finished);
    // Gone with the page: touch neither of them.
    if (!result)
        co_return std::nullopt;
    // Deleted later rather than at once, because this coroutine may be resumed while the sheet is
    // still emitting its signal.
    if (watched)
        watched->deleteLater();
    // Back to the button that opened the sheet; a send that starts takes it on to Cancel.
    if (QPushButton *send = m_sendTab->sendButton(); send->isVisible() && send->isEnabled())
        send->setFocus(Qt::PopupFocusReason);
    co_return std::get<0>(*result);
}

// Creates the shortcuts as children of the page. They only set the tab bar's index, so a key takes
// the same currentChanged path as a click. The tabs must exist already, since the Alt keys are
// made from their count.
void ReceiverHomePage::addTabShortcuts()
{
    // The phone sheet covers the page and keeps the focus: the tabs behind it stay put.
    const auto sheetOpen = [this] { return m_phoneSheet && m_phoneSheet->isVisible(); };
    const auto step = [this, sheetOpen](int delta) {
        if (sheetOpen())
            return;
        const int count = m_tabBar->count();
        // Adding count keeps the left side from going negative, as -1 % 4 is -1 in C++. From tab 0
        // a step back gives (0 - 1 + 4) % 4 = 3, and from tab 3 a step on gives (3 + 1 + 4) % 4 =
        // 0.
        m_tabBar->setCurrentIndex((m_tabBar->currentIndex() + delta + count) % count);
    };
    const QKeySequence next[] = {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
    for (const QKeySequence &keys : next)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(1); });
    // Shift+Tab arrives as Backtab from most keyboards, as Tab with Shift from some.
    const QKeySequence previous[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
    for (const QKeySequence &keys : previous)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(-1); });
    // The digit keys have consecutive codes, so i = 0 gives Alt+1 and i = 3 gives Alt+4.
    for (int i = 0; i < m_tabBar->count(); ++i)
        connect(new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + i)), this), &QShortcut::activated, this,
                [this, i, sheetOpen] {
                    if (!sheetOpen())
                        m_tabBar->setCurrentIndex(i);
                });
}

// Makes the gutter bar a two-way mirror of the current body's hidden scroll bar. It runs again at
// each tab change, when the source is a different bar.
void ReceiverHomePage::followBodyScrollBar()
{
    // The old links go first; otherwise the gutter bar would go on moving the body of the tab just
    // left.
    for (const QMetaObject::Connection &connection : std::as_const(m_bodyScrollConnections))
        disconnect(connection);
    m_bodyScrollConnections.clear();
    auto *area = qobject_cast<QScrollArea *>(m_bodies->currentWidget());
    if (!area) { // the log keeps its own bar inside its panel
        m_bodyScrollBar->hide();
        return;
    }
    QScrollBar *source = area->verticalScrollBar();
    const auto copyRange = [this, source] {
        m_bodyScrollBar->setRange(source->minimum(), source->maximum());
        m_bodyScrollBar->setPageStep(source->pageStep());
        m_bodyScrollBar->setSingleStep(source->singleStep());
        // With nothing to scroll, minimum equals maximum and the bar disappears while its gutter
        // stays.
        m_bodyScrollBar->setVisible(source->maximum() > source->minimum());
    };
    // The range comes before the value because setValue() clamps: 300 set on a bar still ranging
    // from 0 to 0 would become 0. Connecting comes last, so that a value clamped during this
    // set-up is not sent back to scroll the body.
    copyRange();
    m_bodyScrollBar->setValue(source->value());
    // The two bars set each other without looping, since QScrollBar emits valueChanged only when
    // the value really changes.
    m_bodyScrollConnections << connect(source, &QScrollBar::rangeChanged, this, copyRange)
                            << connect(source, &QScrollBar::valueChanged, m_bodyScrollBar, &QScrollBar::setValue)
                            << connect(m_bodyScrollBar, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
}

// Reached from both rebuild() and the timer: rebuilds start the timer for an active transfer, and
// the timer goes on sampling when no model change arrives.
void ReceiverHomePage::updateRate()
{
    const PageModel &model = *m_model;
    if (!model.transferProgressActive()) {
        // Forgets the samples, so the next transfer's rate does not build on this one's.
        m_rate.reset();
        m_rateTimer.stop();
        m_progress->setRate(QString());
        return;
    }
    m_rate.sample(model.progressDone(), model.progressTotal(), std::chrono::milliseconds(m_clock.elapsed()));
    m_progress->setRate(rateLabel(m_rate, model.text()));
    // start() on a running timer begins its interval again; with rebuilds arriving more than once
    // a second it would never fire.
    if (!m_rateTimer.isActive())
        m_rateTimer.start();
}

// Pushes the whole state into the widgets each time, without asking what changed. Since it runs on
// every model change, the costly parts, tab icons and the ending's style sheet, are guarded by a
// comparison with what was last set.
void ReceiverHomePage::rebuild()
{
    const PageModel &model = *m_model;
    const AppText text = model.text();
    const bool sending = model.isSending();
    // The send job is dereferenced only while a send runs; the && keeps it from being touched
    // otherwise.
    const bool cancelled = sending && model.sendJob()->isCancelled();

    // Filled by position in the order of ReceiverHeader::Inputs. Three bools stand side by side
    // there, so a swapped pair would still compile.
    m_header->update({model.bluetoothStatusText(), model.receiving().isReceiving(), model.bluetoothOn(), model.receiving().isStarting(),
                      model.language()},
                     text);
    m_folderBar->update(model.folderText(), text);

    // Both arrays are indexed by tab and need one entry for each tab added in the constructor.
    const QString tabKeys[] = {QStringLiteral("receiveTab"), QStringLiteral("sendTab"), QStringLiteral("logTab"),
                               QStringLiteral("historyTab")};
    const QString tabIcons[] = {QStringLiteral("download"), QStringLiteral("send"), QStringLiteral("receipt_long"),
                                QStringLiteral("history")};
    // Icons are drawn anew only when the selection or the language changed.
    const QString tabLook = languageCode(model.language()) + QString::number(m_tabBar->currentIndex());
    // The look is the language code followed by the current index, so a change of either gives a
    // new string, while progress updates during a transfer leave it the same.
    if (tabLook != m_tabLook) {
        for (int i = 0; i < m_tabBar->count(); ++i) {
            const bool selected = m_tabBar->currentIndex() == i;
            m_tabBar->setTabText(i, text(tabKeys[i]));
            m_tabBar->setTabIcon(i, theme::icon(tabIcons[i], selected ? theme::seedGreen : theme::mutedGrey, 18));
            m_tabBar->setAccessibleTabName(i, text(tabKeys[i]));
        }
        // The bar itself is a focus stop: it goes by the tab it shows.
        m_tabBar->setAccessibleName(text(tabKeys[m_tabBar->currentIndex()]));
        // The bar's own scroll buttons speak the interface language too, not Qt's.
        const std::pair<const char *, QString> scrollButtons[] = {{"ScrollLeftButton", QStringLiteral("scrollTabsLeft")},
                                                                  {"ScrollRightButton", QStringLiteral("scrollTabsRight")}};
        for (const auto &[objectName, key] : scrollButtons) {
            // The buttons are found by the object names Qt gives them; one that is not found is
            // skipped.
            if (auto *button = m_tabBar->findChild<QToolButton *>(QLatin1String(objectName))) {
                button->setAccessibleName(text(key));
                button->setToolTip(text(key));
            }
        }
    }
    m_tabLook = tabLook;

    m_modeSelector->update(model.mode(), text);
    m_wifiNotice->update(text);
    m_wifiNotice->setVisible(model.mode() == TransferMode::Fast);
    m_progress->update(model.transferProgressActive(), model.transferProgressValue(), model.transferProgressStatus(),
                       model.transferProgressLabel());
    m_progress->setFileLine(model.sendProgressFileLine());
    const QString ending = model.endingLine();
    m_endingLine->setStatus(ending);
    // A style sheet re-polishes the widget: set it only when the colour changes.
    const QString endingLook = QStringLiteral("color: %1; font-weight: bold; padding: 0 4px;")
                                   .arg(theme::css(model.endingIsFailure() ? theme::errorRed : theme::seedGreen));
    if (m_endingLine->styleSheet() != endingLook)
        m_endingLine->setStyleSheet(endingLook);
    m_endingLine->setVisible(!ending.isEmpty());
    QPushButton *cancel = m_progress->cancelButton();
    // Read before updateCancel(), which can disable the button and so make it lose the focus.
    // Afterwards it could no longer be told that the user was on Cancel.
    const bool cancelHadFocus = cancel->hasFocus();
    m_progress->updateCancel(sending, !cancelled, text(QStringLiteral("cancelSend")));
    // Escape is given back as soon as the cancel is accepted, not only when the send has ended.
    m_cancelShortcut->setEnabled(sending && !cancelled);
    // A pressed Cancel is disabled, and Qt moves its focus on to the next control.
    if (cancelHadFocus && sending && !cancel->hasFocus())
        m_focusLeftCancelFor = QApplication::focusWidget();
    updateRate();

    m_receiveTab->update(model);
    m_sendTab->update(model);
    m_logTab->update(model.logLines(), text);
    m_historyTab->update(model.history().entries(), text);
    // Last, because it tests whether Send is visible and enabled, and that has to reflect the
    // update of the send tab just above.
    followSendWithFocus(cancelHadFocus);
}

// Compares the sending state with that of the previous rebuild and acts only on a change, so
// rebuilds in the middle of a send leave the focus where the user put it.
void ReceiverHomePage::followSendWithFocus(bool cancelHadFocus)
{
    const bool sending = m_model->isSending();
    const bool started = sending && !m_wasSending;
    const bool ended = !sending && m_wasSending;
    // Stored before the early returns, so that each start or end is acted on once.
    m_wasSending = sending;
    if (started) {
        // Drops what an earlier send may have left, which would otherwise be compared at the end
        // of this one.
        m_focusLeftCancelFor = nullptr;
        m_progress->cancelButton()->setFocus(Qt::PopupFocusReason);
        return;
    }
    // Suppose Cancel is pressed and Qt moves the focus to control A, which rebuild() remembers. If
    // A still has it when the send ends, the focus goes on to Send; if the user has moved to B
    // meanwhile, it stays on B.
    if (!ended)
        return;
    // The focus was on Cancel, or where Qt put it when Cancel was pressed: on to Send.
    const bool focusOnTheSend = cancelHadFocus || (m_focusLeftCancelFor && QApplication::focusWidget() == m_focusLeftCancelFor);
    m_focusLeftCancelFor = nullptr;
    if (!focusOnTheSend)
        return;
    QPushButton *send = m_sendTab->sendButton();
    // Send cannot take the focus when another tab is showing or the button is disabled; the tab
    // bar then takes it, so the keyboard keeps a place on the page.
    if (send->isVisible() && send->isEnabled())
        send->setFocus(Qt::PopupFocusReason);
    else
        m_tabBar->setFocus(Qt::PopupFocusReason);
}

} // namespace corvane
