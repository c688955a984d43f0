/*
 * Builds the receive page, its file rows and the transfer progress block. The widgets are created
 * once in the constructors; after that, data comes in through the update methods, with ReceiveTab
 * reading the page model and handing one record to each visible row. User actions go out as
 * signals: a row emits a path, the tab relays it, and nothing here opens a file or changes a
 * setting itself. Controls that stand for outside state are therefore put right by the next
 * update, not by the click.
 */
#include "ui/receive/receive_tab.h"

#include "services/autostart/auto_start.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/receive/received_files.h"
#include "services/wifi/wifi_info.h"
#include "ui/page_model.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"
#include "core/file_size_formatter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace corvane {

namespace {

// Bare declarations without a selector, so the widget given this sheet takes the colour directly.
QString mutedStyle()
{
    return QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey));
}

// A row of the recent list is a list item that can be opened (press) and has a menu.
class ReceivedFileRowAccessible final : public QAccessibleWidget
{
public:
    explicit ReceivedFileRowAccessible(ReceivedFileRow *row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
    }

    QStringList actionNames() const override
    {
        // The base contributes the actions a plain widget has, such as taking focus. doAction()
        // must keep passing unknown names on to it, or those listed actions would do nothing.
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // Both actions use the same methods as the keyboard and the mouse, so a press on a row
        // without a path does nothing here either.
        auto *row = static_cast<ReceivedFileRow *>(widget());
        if (action == pressAction())
            row->activate();
        else if (action == showMenuAction())
            row->showMenu(row->rect().center());
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *receivedFileRowAccessible(const QString &className, QObject *object)
{
    // The name match is what justifies the static_cast; any other object gets null, which leaves
    // it to other factories.
    if (className == QLatin1String("corvane::ReceivedFileRow") && object && object->isWidgetType())
        return new ReceivedFileRowAccessible(static_cast<ReceivedFileRow *>(object));
    return nullptr;
}

} // namespace

TransferProgressBlock::TransferProgressBlock(QWidget *parent)
    : QWidget(parent)
    , m_status(new StatusLine(QStringLiteral("upload"), this))
    , m_fileLine(new StatusText(this))
    , m_bar(new QProgressBar(this))
    , m_rate(new QLabel(this))
    , m_label(new QLabel(this))
    , m_cancel(new QPushButton(this))
{
    // Without this attribute a QWidget subclass does not paint the background and border of its
    // style sheet. The object name set next is what the selector in update() matches, which keeps
    // the border off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("progressBlock"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(m_status);
    m_fileLine->setStyleSheet(mutedStyle());
    m_fileLine->hide();
    layout->addWidget(m_fileLine);
    // QProgressBar counts in whole numbers, so the bar runs in thousandths. update() scales to the
    // same 1000; change both together.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    QFont font = m_label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_rate->setFont(font);
    m_rate->setStyleSheet(mutedStyle());
    m_rate->hide();
    row->addWidget(m_rate);
    // The stretch holds the label at the right edge even while the rate is hidden and takes no
    // room.
    row->addStretch(1);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setStyleSheet(mutedStyle());
    row->addWidget(m_label);
    layout->addLayout(row);
    // The Cancel button of a send gets a row of its own: beside speed and
    // label it would not fit 380 px.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    m_cancel->setIcon(theme::icon(QStringLiteral("close"), theme::errorRed, 16));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(28);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                           " border-radius: 8px; padding: 0 10px; font-weight: bold; }"
                                           " QPushButton:focus { border: 2px solid %3; }"
                                           " QPushButton:disabled { color: %4; }")
                                .arg(theme::css(theme::errorRed), theme::css(theme::panelBorder),
                                     theme::css(theme::accentBlue), theme::css(theme::mutedGrey)));
    // Stays hidden until updateCancel() shows it, so a transfer that never calls it has no button.
    m_cancel->hide();
    bottom->addWidget(m_cancel);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    // The click is just relayed. The button stays enabled until the owner answers with
    // updateCancel().
    connect(m_cancel, &QPushButton::clicked, this, &TransferProgressBlock::cancelRequested);
}

void TransferProgressBlock::updateCancel(bool shown, bool enabled, const QString &text)
{
    m_cancel->setVisible(shown);
    m_cancel->setEnabled(enabled);
    m_cancel->setText(text);
    m_cancel->setAccessibleName(text);
}

// Takes a full snapshot on each call and remembers nothing but the last active state. m_active
// starts empty, so the first call sets a style sheet for either value and later calls set one on a
// change alone.
void TransferProgressBlock::update(bool active, double value, const QString &status, const QString &label)
{
    // Style sheets re-polish the whole block: set one only when the look changes.
    if (!m_active || *m_active != active) {
        m_active = active;
        setStyleSheet(QStringLiteral("QWidget#progressBlock { border: 1px solid %1; border-radius: 12px; background: %2; }")
                          .arg(theme::css(active ? theme::accentBlue : theme::panelBorder),
                               active ? QStringLiteral("#EFF5FF") : QStringLiteral("white")));
    }
    m_status->update(status, active, false);
    // value is a fraction of the whole. Clamping comes before scaling so that input outside 0 to 1
    // stays in the bar's range: 0.4567 becomes 457, and 1.2 becomes 1000.
    m_bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
    // Screen readers name the bar by the status line above it, and read the label as its description.
    if (m_bar->accessibleName() != status)
        m_bar->setAccessibleName(status);
    // Setting the text can notify accessibility clients, and progress updates come often, so an
    // equal string is skipped rather than announced again.
    if (m_bar->accessibleDescription() != label)
        m_bar->setAccessibleDescription(label);
    m_label->setText(label);
}

void TransferProgressBlock::setFileLine(const QString &line)
{
    m_fileLine->setStatus(line);
    // The text is set before the line is shown, so it never appears with the previous file's name.
    // A hidden line leaves no gap in the layout.
    m_fileLine->setVisible(!line.isEmpty());
}

void TransferProgressBlock::setRate(const QString &rate)
{
    m_rate->setText(rate);
    m_rate->setVisible(!rate.isEmpty());
}

ReceivedFileRow::ReceivedFileRow(QWidget *parent)
    : QWidget(parent)
    , m_name(new ElidedLabel(this, Elision::FileName))
    , m_size(new QLabel(this))
    , m_menu(new QMenu(this))
    , m_open(m_menu->addAction(QString()))
    , m_showInFolder(m_menu->addAction(QString()))
{
    // Runs once, for the first row built. The factory has to be in place before a client asks for
    // a row's interface, because QAccessible keeps the interface it first created for an object.
    static const bool accessible = [] {
        QAccessible::installFactory(receivedFileRowAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    setFocusPolicy(Qt::StrongFocus);
    // Under this policy Qt delivers context menu requests to contextMenuEvent(), which chooses the
    // position.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(QStringLiteral("description"), theme::accentBlue, 20, this));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    layout->addWidget(m_name, 1);
    QFont small = m_size->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_size->setFont(small);
    m_size->setStyleSheet(mutedStyle());
    // The size is short and always shown whole; the name gives way.
    m_size->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    layout->addWidget(m_size);
    m_open->setIcon(theme::icon(QStringLiteral("open_in_new"), theme::ink, 18));
    m_showInFolder->setIcon(theme::icon(QStringLiteral("folder_open"), theme::ink, 18));
    connect(m_open, &QAction::triggered, this, &ReceivedFileRow::activate);
    // The path is read when the action fires, not when it is connected, so a reused row acts on
    // the file it shows at that moment.
    connect(m_showInFolder, &QAction::triggered, this, [this] { Q_EMIT showInFolderRequested(m_file.path); });
}

// Rows are refilled with other files over time, so each call has to overwrite whatever the last
// file left: record, labels, accessible name, tooltip and the enabled state of both actions.
void ReceivedFileRow::update(const ReceivedFile &file, const AppText &text)
{
    m_file = file;
    const QString size = formatBytes(file.size);
    m_name->setFullText(file.name);
    m_size->setText(size);
    const QString name = file.name + QStringLiteral(", ") + size;
    if (accessibleName() != name)
        setAccessibleName(name);
    setToolTip(file.name);
    m_open->setText(text(QStringLiteral("openFile")));
    m_showInFolder->setText(text(QStringLiteral("showInFolder")));
    // Records without a file behind them cannot be opened.
    m_open->setEnabled(!file.path.isEmpty());
    m_showInFolder->setEnabled(!file.path.isEmpty());
}

QString ReceivedFileRow::name() const
{
    return m_name->fullText();
}

void ReceivedFileRow::activate()
{
    // Enter, a double click and the accessible press come here without passing through the menu
    // action, so its disabled state does not stop them. The path has to be checked again.
    if (!m_file.path.isEmpty())
        Q_EMIT openRequested(m_file.path);
}

void ReceivedFileRow::showMenu(QPoint pos)
{
    // popup() takes screen coordinates and returns at once. exec() would hold the caller, which
    // may be an accessibility client's doAction(), until the menu closed.
    m_menu->popup(mapToGlobal(pos));
}

// Returning early leaves the event accepted, so a handled key does not travel on to the parent.
// The base ignores other keys, which passes them up. Return and Enter are the main and the keypad
// key.
void ReceivedFileRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    if (isContextMenuKey(*event)) {
        showMenu(rect().center());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReceivedFileRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Other buttons go to the base, which treats the double click as another press.
    if (event->button() == Qt::LeftButton) {
        activate();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ReceivedFileRow::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard (Menu key) the menu opens over the row, not where the pointer happens to be.
    showMenu(event->reason() == QContextMenuEvent::Mouse ? event->pos() : rect().center());
}

ReceiveTab::ReceiveTab(QWidget *parent)
    : QWidget(parent)
    , m_status(new StatusLine(QStringLiteral("bluetooth_searching"), this))
    , m_incoming(new MutedSingleLine(QStringLiteral("insert_drive_file"), this, Elision::FileName))
    , m_wifiName(new ElidedLabel(this))
    , m_modeWord(new QLabel(this))
    , m_wifiRefresh(new IconButton(QStringLiteral("refresh"), 32, 18, this))
    , m_autoStartText(new QLabel(this))
    , m_autoStart(new Switch(this))
    , m_recentCaption(new SectionCaption(QStringLiteral("history"), this))
    , m_noFiles(new QLabel(this))
    , m_recentList(new ItemList(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The member widgets start with the tab as parent and move to a panel when its layout takes
    // them. The panels belong to the tab, so Qt's parent chain still deletes everything with it.
    auto *statusPanel = new CompactPanel(12, this);
    statusPanel->content()->addWidget(m_status);
    statusPanel->content()->addWidget(m_incoming);
    layout->addWidget(statusPanel);

    auto *wifiPanel = new CompactPanel(10, this);
    auto *wifiRow = new QHBoxLayout;
    wifiRow->setSpacing(8);
    wifiRow->addWidget(iconLabel(QStringLiteral("wifi"), theme::mutedGrey, 18, wifiPanel));
    // The escape is a non-breaking hyphen, which keeps the word in one piece. This label is fixed
    // text that update() does not touch.
    auto *wifiLabel = new QLabel(QStringLiteral("Wi\u2011Fi"), wifiPanel);
    QFont bold = wifiLabel->font();
    bold.setBold(true);
    wifiLabel->setFont(bold);
    wifiRow->addWidget(wifiLabel);
    // The stretch factor gives spare width to the network name, while the mode word and the button
    // keep their own size.
    wifiRow->addWidget(m_wifiName, 1);
    m_modeWord->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(theme::seedGreen)));
    wifiRow->addWidget(m_modeWord);
    wifiRow->addWidget(m_wifiRefresh);
    wifiPanel->content()->addLayout(wifiRow);
    layout->addWidget(wifiPanel);
    connect(m_wifiRefresh, &QToolButton::clicked, this, &ReceiveTab::wifiRefreshRequested);

    auto *autoStartPanel = new CompactPanel(10, this);
    auto *autoStartRow = new QHBoxLayout;
    autoStartRow->setSpacing(8);
    autoStartRow->addWidget(iconLabel(QStringLiteral("power_settings_new"), theme::mutedGrey, 18, autoStartPanel));
    m_autoStartText->setWordWrap(true);
    autoStartRow->addWidget(m_autoStartText, 1);
    autoStartRow->addWidget(m_autoStart);
    autoStartPanel->content()->addLayout(autoStartRow);
    layout->addWidget(autoStartPanel);
    // The switch shows the stored state; a click asks for a change and springs
    // back until the change has succeeded.
    connect(m_autoStart, &QAbstractButton::clicked, this, [this](bool checked) {
        // Qt has already flipped the switch when clicked arrives, so !checked is the state before
        // the click. setChecked() does not emit clicked, so this does not loop. It must run before
        // the signal: a handler that succeeds at once and calls update() would otherwise see its
        // new state flipped back.
        m_autoStart->setChecked(!checked);
        Q_EMIT autoStartToggled(checked);
    });

    auto *recentPanel = new CompactPanel(12, this);
    recentPanel->content()->addWidget(m_recentCaption);
    m_noFiles->setStyleSheet(mutedStyle());
    m_noFiles->setWordWrap(true);
    recentPanel->content()->addWidget(m_noFiles);
    // The rows are built once for the longest list shown, and update() fills or hides them.
    // Position in m_rows is position in the recent list.
    for (int i = 0; i < kRecentRows; ++i) {
        auto *row = new ReceivedFileRow(m_recentList);
        connect(row, &ReceivedFileRow::openRequested, this, &ReceiveTab::openFileRequested);
        connect(row, &ReceivedFileRow::showInFolderRequested, this, &ReceiveTab::showInFolderRequested);
        m_rows.append(row);
        m_recentList->addItem(row);
    }
    recentPanel->content()->addWidget(m_recentList);
    layout->addWidget(recentPanel);
    layout->addStretch(1);
}

// Redraws the whole tab from the page model and keeps no copy of it, so a repeated call with the
// same page shows the same thing.
void ReceiveTab::update(const PageModel &page)
{
    const AppText text = page.text();
    const std::optional<QString> error = page.receiveErrorLine();
    const bool receiving = page.receiving().isReceiving();
    const bool fast = page.mode() == TransferMode::Fast;
    const QList<ReceivedFile> &receivedFiles = page.receivedFiles().recent();
    QString status;
    if (error)
        status = *error;
    else if (receiving)
        status = text(fast ? QStringLiteral("receivingFast") : QStringLiteral("receivingStandard"));
    else
        status = text(QStringLiteral("receivePrompt"));
    // An error outranks receiving: it supplies the text and also clears the active flag, so the
    // line is not given both states at once.
    m_status->update(status, receiving && !error, error.has_value());
    m_incoming->setVisible(page.incoming().fileName().has_value());
    // Without an incoming file the text is emptied as well as hidden, so no old name is left in
    // the widget.
    m_incoming->setText(page.incoming().fileName().value_or(QString()));

    // A known name stays on show during a refresh. "checking" appears if there is no name yet and
    // a refresh runs, "wifiUnavailable" if there is no name and none runs.
    if (page.wifi().name())
        m_wifiName->setFullText(*page.wifi().name());
    else
        m_wifiName->setFullText(text(page.wifi().isRefreshing() ? QStringLiteral("checking") : QStringLiteral("wifiUnavailable")));
    m_modeWord->setText(text(fast ? QStringLiteral("fast") : QStringLiteral("standard")));
    m_wifiRefresh->setToolTipText(text(QStringLiteral("refreshWifi")));
    // Disabled during a refresh, so the button cannot ask for a second one meanwhile.
    m_wifiRefresh->setEnabled(!page.wifi().isRefreshing());

    m_autoStartText->setText(text(QStringLiteral("autoStart")));
    m_autoStart->setAccessibleName(text(QStringLiteral("autoStart")));
    // Setting the state from code does not emit clicked, so showing the stored value never turns
    // into a request to change it.
    m_autoStart->setChecked(page.autoStart().isEnabled());
    m_autoStart->setEnabled(!page.receiving().isStarting());

    const QString recentFiles = text(QStringLiteral("recentFiles"));
    m_recentCaption->setText(recentFiles);
    if (m_recentList->accessibleName() != recentFiles)
        m_recentList->setAccessibleName(recentFiles);
    m_noFiles->setText(text(QStringLiteral("noReceivedFiles")));
    // The note and the list have opposite conditions, so one of them is always shown and never
    // both.
    m_noFiles->setVisible(receivedFiles.isEmpty());
    m_recentList->setVisible(!receivedFiles.isEmpty());
    // Walks the rows, not the files, so that leftover rows get hidden. With two files, rows 0 and
    // 1 are filled and rows 2 to 4 hidden; with seven, the last two are not shown.
    for (int i = 0; i < kRecentRows; ++i) {
        const bool shown = i < receivedFiles.size();
        m_rows[i]->setVisible(shown);
        if (shown)
            m_rows[i]->update(receivedFiles[i], text);
    }
}

} // namespace corvane
