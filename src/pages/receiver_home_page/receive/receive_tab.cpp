/*
 * Builds the receive widgets once and then refreshes them from the page state. The constructors
 * create and lay out the children; the update() methods push current values into them and can be
 * called as often as needed. ReceiveTab::update reads the page state and passes single files on to
 * its rows. User actions leave as signals, and the widgets carry none of them out themselves.
 */
#include "pages/receiver_home_page/receive/receive_tab.h"

#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "pages/receiver_home_page/shared_widgets.h"
#include "pages/receiver_home_page/theme.h"
#include "utils/file_size_formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace corvane {

namespace {

QString mutedStyle()
{
    return QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey));
}

} // namespace

TransferProgressBlock::TransferProgressBlock(QWidget *parent)
    : QWidget(parent)
    , m_status(new StatusLine(QStringLiteral("upload"), this))
    , m_bar(new QProgressBar(this))
    , m_label(new QLabel(this))
    , m_cancel(new QPushButton(this))
{
    // A QWidget subclass does not paint a style sheet's background and border by itself; this
    // attribute makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    // The selector in update() matches this name, which keeps the border and background off the
    // child widgets.
    setObjectName(QStringLiteral("progressBlock"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(m_status);
    // A thousand steps let the bar move in tenths of a percent.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    QFont font = m_label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setStyleSheet(mutedStyle());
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
    // Stays hidden until updateCancel asks for it.
    m_cancel->hide();
    bottom->addWidget(m_cancel);
    // The stretch gives the label the rest of the row, so its right-aligned text keeps its place
    // whether or not the button is visible.
    bottom->addWidget(m_label, 1);
    layout->addLayout(bottom);
    // Signal to signal: the block only passes the click on, and whoever listens has to cancel the
    // transfer and then call updateCancel.
    connect(m_cancel, &QPushButton::clicked, this, &TransferProgressBlock::cancelRequested);
}

void TransferProgressBlock::updateCancel(bool shown, bool enabled, const QString &text)
{
    m_cancel->setVisible(shown);
    m_cancel->setEnabled(enabled);
    m_cancel->setText(text);
    m_cancel->setAccessibleName(text);
}

// Hides QWidget::update(), so a plain repaint of this type has to be asked for by the qualified
// name.
void TransferProgressBlock::update(bool active, double value, const QString &status, const QString &label)
{
    // Style sheets re-polish the whole block: set one only when the look changes.
    if (!m_active || *m_active != active) {
        // m_active is empty before the first call, so that call sets the style sheet whichever
        // state it is given.
        m_active = active;
        setStyleSheet(QStringLiteral("QWidget#progressBlock { border: 1px solid %1; border-radius: 12px; background: %2; }")
                          .arg(theme::css(active ? theme::accentBlue : theme::panelBorder),
                               active ? QStringLiteral("#EFF5FF") : QStringLiteral("white")));
    }
    m_status->update(status, active, false);
    // Clamped first, then rounded: 0.4567 becomes 457, and 1.2 becomes 1000 instead of falling
    // outside the bar's range.
    m_bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
    // The bar draws no text of its own, so assistive tools are given the label's wording.
    m_bar->setAccessibleName(label);
    m_label->setText(label);
}

ReceivedFileRow::ReceivedFileRow(QWidget *parent)
    : QWidget(parent)
    , m_name(new ElidedLabel(this))
    , m_size(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(QStringLiteral("description"), theme::accentBlue, 20, this));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    // The name takes the spare width and is the part that gets cut; the size keeps the room it
    // needs.
    layout->addWidget(m_name, 1);
    QFont small = m_size->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_size->setFont(small);
    m_size->setStyleSheet(mutedStyle());
    layout->addWidget(m_size);
}

void ReceivedFileRow::update(const ReceivedFile &file)
{
    m_name->setFullText(file.name);
    m_size->setText(formatBytes(file.size));
}

// Gives back the whole name, even when the row shows it cut.
QString ReceivedFileRow::name() const
{
    return m_name->fullText();
}

ReceiveTab::ReceiveTab(QWidget *parent)
    : QWidget(parent)
    , m_status(new StatusLine(QStringLiteral("bluetooth_searching"), this))
    , m_incoming(new MutedSingleLine(QStringLiteral("insert_drive_file"), this))
    , m_wifiName(new ElidedLabel(this))
    , m_modeWord(new QLabel(this))
    , m_wifiRefresh(new IconButton(QStringLiteral("refresh"), 32, 18, this))
    , m_autoStartText(new QLabel(this))
    , m_autoStart(new Switch(this))
    , m_recentCaption(new SectionCaption(QStringLiteral("history"), this))
    , m_noFiles(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *statusPanel = new CompactPanel(12, this);
    statusPanel->content()->addWidget(m_status);
    statusPanel->content()->addWidget(m_incoming);
    layout->addWidget(statusPanel);

    auto *wifiPanel = new CompactPanel(10, this);
    auto *wifiRow = new QHBoxLayout;
    wifiRow->setSpacing(8);
    wifiRow->addWidget(iconLabel(QStringLiteral("wifi"), theme::mutedGrey, 18, wifiPanel));
    // U+2011 is a non-breaking hyphen, which keeps the word from being split across lines.
    auto *wifiLabel = new QLabel(QStringLiteral("Wi\u2011Fi"), wifiPanel);
    QFont bold = wifiLabel->font();
    bold.setBold(true);
    wifiLabel->setFont(bold);
    wifiRow->addWidget(wifiLabel);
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
        // The button has already flipped when clicked arrives. With the switch off, a click gives
        // checked = true; it is set back to false here and autoStartToggled(true) goes out. The
        // new position appears when update() next reads autoStartEnabled. setChecked does not emit
        // clicked, so this handler is not entered again.
        m_autoStart->setChecked(!checked);
        Q_EMIT autoStartToggled(checked);
    });

    auto *recentPanel = new CompactPanel(12, this);
    recentPanel->content()->addWidget(m_recentCaption);
    m_noFiles->setStyleSheet(mutedStyle());
    m_noFiles->setWordWrap(true);
    recentPanel->content()->addWidget(m_noFiles);
    // The rows are made once and kept. update() shows, hides and refills them, so a refresh
    // creates and deletes no widgets.
    for (int i = 0; i < kRecentRows; ++i) {
        auto *row = new ReceivedFileRow(recentPanel);
        m_rows.append(row);
        recentPanel->content()->addWidget(row);
    }
    layout->addWidget(recentPanel);
    // Takes up the spare height below, so the panels stay together at the top.
    layout->addStretch(1);
}

// Copies the state into the widgets in one direction. The texts are fetched anew on each call, so
// a change of language needs no further step here.
void ReceiveTab::update(const ReceiverHomePageState &state)
{
    const AppText text = state.t();
    const std::optional<QString> error = state.receiveErrorLine();
    QString status;
    // An error outranks the receiving text, and the line is then not drawn as active even if
    // receiving goes on.
    if (error)
        status = *error;
    else if (state.isReceiving)
        status = text(state.transferMode == QLatin1String("fast") ? QStringLiteral("receivingFast") : QStringLiteral("receivingStandard"));
    else
        status = text(QStringLiteral("receivePrompt"));
    m_status->update(status, state.isReceiving && !error, error.has_value());
    m_incoming->setVisible(state.incomingFileName.has_value());
    m_incoming->setText(state.incomingFileName.value_or(QString()));

    // A known network name stays visible during a refresh; "checking" appears only while there is
    // no name to show.
    if (state.currentWifiName)
        m_wifiName->setFullText(*state.currentWifiName);
    else
        m_wifiName->setFullText(text(state.isRefreshingWifi ? QStringLiteral("checking") : QStringLiteral("wifiUnavailable")));
    m_modeWord->setText(text(state.transferMode == QLatin1String("fast") ? QStringLiteral("fast") : QStringLiteral("standard")));
    m_wifiRefresh->setToolTipText(text(QStringLiteral("refreshWifi")));
    m_wifiRefresh->setEnabled(!state.isRefreshingWifi);

    m_autoStartText->setText(text(QStringLiteral("autoStart")));
    m_autoStart->setAccessibleName(text(QStringLiteral("autoStart")));
    m_autoStart->setChecked(state.autoStartEnabled);
    // stopReceiving sets isStartingReceive as well, so the switch is locked while receiving starts
    // and while it stops.
    m_autoStart->setEnabled(!state.isStartingReceive);

    m_recentCaption->setText(text(QStringLiteral("recentFiles")));
    m_noFiles->setText(text(QStringLiteral("noReceivedFiles")));
    m_noFiles->setVisible(state.receivedFiles.isEmpty());
    for (int i = 0; i < kRecentRows; ++i) {
        // With three files, rows 0 to 2 are shown and rows 3 and 4 hidden. With eight, the first
        // five are shown, which are the newest because new files are prepended.
        const bool shown = i < state.receivedFiles.size();
        m_rows[i]->setVisible(shown);
        if (shown)
            m_rows[i]->update(state.receivedFiles[i]);
    }
}

} // namespace corvane
