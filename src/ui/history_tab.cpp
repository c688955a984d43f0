/*
 * Shows finished transfers as a list with buttons to open a file, show it in its folder or clear
 * the history. HistoryTab::update passes the entries to the model, which tells the view the
 * smallest change it can, and then refreshes the labels and buttons. Clicks, double clicks and the
 * Enter key meet in one handler that looks at the current row's file again before a signal goes
 * out. The tab itself opens and clears nothing: it emits requests and waits for the next update.
 */
#include "ui/history_tab.h"

#include "core/file_size_formatter.h"
#include "core/transfer_texts.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

QString timeText(const QDateTime &time)
{
    // Times are converted to the local zone for display only; the entry keeps its own.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString phoneText(const TransferEvent &event)
{
    return event.peer.label();
}

QPushButton *actionButton(const QString &iconName, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(theme::icon(iconName, color, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                         " border-radius: 8px; padding: 0 10px; }"
                                         " QPushButton:focus { border: 2px solid %3; }"
                                         " QPushButton:disabled { color: %4; }")
                              .arg(theme::css(theme::ink), theme::css(theme::panelBorder), theme::css(theme::accentBlue),
                                   theme::css(theme::mutedGrey)));
    return button;
}

} // namespace

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Picks between inserting rows and a full reset. An insert lets the view keep its current row and
// selection, while a reset drops them, so the reset is left for changes that are not plain
// additions at the top.
void HistoryModel::show(const QList<TransferEvent> &entries, const AppText &text)
{
    const bool languageChanged = text.language() != m_text.language();
    // Stored before any signal goes out, because views call data() in response and it reads
    // m_text.
    m_text = text;
    if (entries != m_entries) {
        const qsizetype added = entries.size() - m_entries.size();
        // Entries run newest first. Going from B, A to C, B, A gives added = 1, and the list from
        // index 1 equals the old one, so only row 0 is inserted. If A was dropped as C came in,
        // the sizes match, added is 0 and the model resets.
        const bool onlyNewAtTop = added > 0 && entries.mid(added) == m_entries;
        if (onlyNewAtTop) {
            // The last row is inclusive: two new entries are rows 0 to 1.
            beginInsertRows({}, 0, static_cast<int>(added - 1));
            m_entries = entries;
            endInsertRows();
        } else {
            beginResetModel();
            m_entries = entries;
            endResetModel();
        }
    }
    // Rows that were already there hold text in the old language. This makes the view ask for it
    // again without losing the selection, as a reset would.
    if (languageChanged && !m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_entries.size() - 1)));
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so any valid parent reports zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // Guards the lookup below against an index left over from a longer list.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TransferEvent &event = m_entries.at(index.row());
    const QString direction = historyDirectionText(event.direction, m_text);
    const QString result = historyResultText(event, m_text);
    const QString size = formatBytes(event.size);
    const QString time = timeText(event.finishedAt);
    switch (role) {
    case Qt::DisplayRole:
        // What happened comes first: a narrow window cuts the phone, not the reason.
        return event.fileName + QLatin1Char('\n')
             + QStringList{direction, result, size, time, phoneText(event)}.join(QStringLiteral(" · "));
    // A transfer without a saved path shows its file name instead.
    case Qt::ToolTipRole:
        return event.savedPath.isEmpty() ? event.fileName : event.savedPath;
    // Screen readers get a translated sentence with named parts instead of the two lines joined by
    // dots.
    case Qt::AccessibleTextRole:
        return m_text(QStringLiteral("historyRowName"), {{QStringLiteral("name"), event.fileName},
                                                         {QStringLiteral("direction"), direction},
                                                         {QStringLiteral("phone"), phoneText(event)},
                                                         {QStringLiteral("size"), size},
                                                         {QStringLiteral("result"), result},
                                                         {QStringLiteral("time"), time}});
    case Qt::ForegroundRole:
        return event.result == TransferResult::Failed ? theme::errorRed : theme::ink;
    default:
        return {};
    }
}

HistoryList::HistoryList(QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows share one two-line layout, so the view can measure one item instead of each of them in
    // a long history.
    setUniformItemSizes(true);
    setSpacing(2);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    setStyleSheet(QStringLiteral("QListView::item { padding: 4px; border-bottom: 1px solid %1; }"
                                 " QListView::item:selected { background: %2; color: %3; }")
                      .arg(theme::css(theme::panelBorder), theme::css(theme::selectedTint), theme::css(theme::ink)));
}

void HistoryList::keyPressEvent(QKeyEvent *event)
{
    // With a current row the key is consumed here and does not reach QListView, which could
    // otherwise act on it as well. Without one it takes the normal route.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT activatedByKey();
        return;
    }
    QListView::keyPressEvent(event);
}

HistoryTab::HistoryTab(QWidget *parent)
    : QWidget(parent)
    , m_empty(new QLabel(this))
    , m_list(new HistoryList(this))
    , m_model(new HistoryModel(this))
    , m_open(actionButton(QStringLiteral("open_in_new"), theme::ink, this))
    , m_showInFolder(actionButton(QStringLiteral("folder_open"), theme::ink, this))
    , m_clear(actionButton(QStringLiteral("delete_sweep"), theme::errorRed, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CompactPanel(8, this);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    m_empty->setWordWrap(true);
    panel->content()->addWidget(m_empty);
    // Must come before the selectionModel() connection below: setModel creates a new selection
    // model, and a connection to an earlier one would hear nothing.
    m_list->setModel(m_model);
    panel->content()->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_open);
    buttons->addWidget(m_showInFolder);
    buttons->addStretch(1);
    buttons->addWidget(m_clear);
    panel->content()->addLayout(buttons);
    layout->addWidget(panel, 1);

    // The file is looked up again at the moment of use, since it may have been deleted after the
    // buttons were last enabled. In that case nothing is emitted.
    const auto openCurrent = [this] {
        if (const QString file = currentExistingFile(); !file.isEmpty())
            Q_EMIT openFileRequested(file);
    };
    connect(m_open, &QPushButton::clicked, this, openCurrent);
    connect(m_list, &HistoryList::activatedByKey, this, openCurrent);
    connect(m_list, &QListView::doubleClicked, this, openCurrent);
    connect(m_showInFolder, &QPushButton::clicked, this, [this] {
        if (const QString file = currentExistingFile(); !file.isEmpty())
            Q_EMIT showInFolderRequested(file);
    });
    connect(m_clear, &QPushButton::clicked, this, &HistoryTab::clearRequested);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &HistoryTab::updateButtons);
    // A reset clears the current row without emitting currentChanged, so the buttons need this
    // second trigger.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryTab::updateButtons);
}

void HistoryTab::update(const QList<TransferEvent> &entries, const AppText &text)
{
    // The model goes first, because updateButtons at the end reads its rows and the current index.
    m_model->show(entries, text);
    m_empty->setText(text(QStringLiteral("noHistory")));
    m_empty->setVisible(entries.isEmpty());
    m_list->setVisible(!entries.isEmpty());
    const QString listName = text(QStringLiteral("historyTab"));
    // Setting a name notifies assistive technology, so it is done only when the text differs.
    if (m_list->accessibleName() != listName)
        m_list->setAccessibleName(listName);
    const std::pair<QPushButton *, QString> buttons[] = {{m_open, text(QStringLiteral("openFile"))},
                                                        {m_showInFolder, text(QStringLiteral("showInFolder"))},
                                                        {m_clear, text(QStringLiteral("clearHistory"))}};
    for (const auto &[button, label] : buttons) {
        button->setText(label);
        button->setAccessibleName(label);
    }
    // Needed although signals also lead there: inserting rows causes no reset, and the current
    // file may have appeared or gone since the last update.
    updateButtons();
}

// Gives an empty string when no row is current, the entry has no saved path, or the path is not an
// existing file; a folder at that path does not count. Callers treat empty as nothing to open.
QString HistoryTab::currentExistingFile() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return QString();
    const TransferEvent &event = m_model->entry(current.row());
    if (event.savedPath.isEmpty() || !QFileInfo(event.savedPath).isFile())
        return QString();
    return event.savedPath;
}

void HistoryTab::updateButtons()
{
    // Checks the disk once for both file buttons. Clearing depends only on there being rows, so it
    // stays available when the files are gone.
    const bool file = !currentExistingFile().isEmpty();
    m_open->setEnabled(file);
    m_showInFolder->setEnabled(file);
    m_clear->setEnabled(m_model->rowCount() > 0);
}

} // namespace corvane
