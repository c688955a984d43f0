/*
 * Shows the activity log as a list that can be read, copied from and followed by assistive
 * technology. LogTab::update passes the lines, cut to the cap, to LogList::showLines, which
 * compares them with those of the last call and edits the rows in place when the two overlap. The
 * accessible classes keep no text of their own: they read the rows from the widget when asked, so
 * they follow those edits. The first LogList constructed registers the factory that makes them.
 */
#include "ui/log_tab.h"

#include "ui/accessible_roles.h"
#include "core/app_text.h"
#include "services/activity_log.h"
#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

namespace {

// One line of the log: a list item named by its text, with nothing to toggle.
class LogLineAccessible final : public AccessibleItem
{
public:
    LogLineAccessible(LogList *list, const QModelIndex &index)
        : m_list(list)
        , m_index(index)
    {
    }

    // Not fixed: the persistent index moves down as newer lines are inserted above it, and turns
    // invalid when its row is removed.
    int index() const override { return m_index.row(); }

    bool isValid() const override { return m_list && m_index.isValid(); }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override
    {
        return isValid() && kind == QAccessible::Name ? m_index.data(Qt::DisplayRole).toString() : QString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect line = m_list->visualItemRect(m_list->item(index()));
        return QRect(m_list->viewport()->mapToGlobal(line.topLeft()), line.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QAccessible::State list = parent()->state();
        const QModelIndex current = m_list->currentIndex();
        state.invisible = list.invisible;
        // Scrolled out of view counts as offscreen even while the list itself is on screen.
        state.offscreen = list.offscreen || !m_list->viewport()->rect().intersects(m_list->visualItemRect(m_list->item(index())));
        state.focusable = true;
        state.selectable = true;
        state.selected = m_list->selectionModel()->isSelected(m_index);
        state.focused = m_list->hasFocus() && current == m_index;
        return state;
    }

private:
    QPointer<LogList> m_list;
    QPersistentModelIndex m_index;
};

// The log: a list whose children are its lines (Qt's own list items offer a
// "Toggle" action to select, which means nothing here).
class LogListAccessible final : public QAccessibleWidget
{
public:
    explicit LogListAccessible(LogList *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    int childCount() const override { return list()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        return m_lines.item(index, [this, index] { return new LogLineAccessible(list(), list()->model()->index(index, 0)); });
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast below rests on these tests: a valid list item whose parent is this very object
        // is taken for one of the LogLineAccessible children made in child().
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this || !child->isValid())
            return -1;
        return static_cast<const LogLineAccessible *>(child)->index();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while indexAt expects those of the viewport. A
        // point that hits no line gives null.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }

private:
    LogList *list() const { return static_cast<LogList *>(widget()); }

    mutable AccessibleItems m_lines;
};

QAccessibleInterface *logListAccessible(const QString &className, QObject *object)
{
    // Qt passes the meta-object's class name, hence the namespace in the string. Null leaves the
    // object to other factories.
    if (className == QLatin1String("corvane::LogList") && object && object->isWidgetType())
        return new LogListAccessible(static_cast<LogList *>(object));
    return nullptr;
}

QListWidgetItem *lineItem(const QString &line)
{
    auto *item = new QListWidgetItem(line);
    item->setToolTip(line);
    return item;
}

} // namespace

LogList::LogList(QWidget *parent)
    : QListWidget(parent)
    , m_menu(new QMenu(this))
    , m_copy(m_menu->addAction(QString()))
{
    // A static local runs its initializer once, so further lists do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(logListAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    setWordWrap(true);
    setSpacing(2);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lines wrap instead of running off the side, and Adjust lays them out again when the width,
    // and with it their height, changes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    setStyleSheet(QStringLiteral("QListWidget::item:selected { background: %1; color: %2; }")
                      .arg(theme::css(theme::selectedTint), theme::css(theme::ink)));
    m_copy->setIcon(theme::icon(QStringLiteral("content_copy"), theme::ink, 18));
    // Shown in the menu; the list itself copies its current line on Ctrl+C.
    m_copy->setShortcut(QKeySequence::Copy);
    // The action belongs to the menu, so this context keeps its shortcut from taking Ctrl+C away
    // from the list's own key handling.
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copy, &QAction::triggered, this, &LogList::copyCurrentLine);
}

void LogList::setCopyText(const QString &text)
{
    m_copy->setText(text);
}

void LogList::showLines(const QStringList &lines)
{
    // Leaves the rows alone when nothing changed, so selection and scroll position stay.
    if (lines == m_lines)
        return;
    // How many lines came in at the top since the last time; -1 when the
    // rest does not continue what is shown.
    qsizetype added = -1;
    // Tries to drop k lines from the top and compares the rest with the start of the old lines.
    // With C, B, A shown and D, C, B coming in, k = 0 fails; k = 1 compares C, B with C, B, so
    // added is 1. An empty side never matches and leads to the full rebuild.
    for (qsizetype k = 0; k < lines.size() && added < 0; ++k) {
        const qsizetype kept = std::min(lines.size() - k, m_lines.size());
        if (kept > 0 && lines.mid(k, kept) == m_lines.mid(0, kept))
            added = k;
    }
    if (added < 0) {
        // A rebuild deletes every item, so the current line is lost here.
        clear();
        for (const QString &line : lines)
            addItem(lineItem(line));
    } else {
        // Runs backwards because each line goes in at row 0: the newest is inserted last and ends
        // on top.
        for (qsizetype i = added - 1; i >= 0; --i)
            insertItem(0, lineItem(lines.at(i)));
        // In the example above, D makes four rows against three lines, so A goes. takeItem hands
        // the item over to the caller, which has to delete it.
        while (count() > lines.size())
            delete takeItem(count() - 1);
    }
    m_lines = lines;
}

void LogList::copyCurrentLine()
{
    if (const QListWidgetItem *line = currentItem())
        QGuiApplication::clipboard()->setText(line->text());
}

void LogList::showMenuAtCurrentLine()
{
    const QListWidgetItem *line = currentItem();
    // Opened by keyboard, the menu has no pointer position to use, so it appears at the middle of
    // the current line, or of the viewport when there is none.
    const QRect place = line ? visualItemRect(line) : viewport()->rect();
    m_copy->setEnabled(line != nullptr);
    m_menu->popup(viewport()->mapToGlobal(place.center()));
}

void LogList::keyPressEvent(QKeyEvent *event)
{
    if (isContextMenuKey(*event)) {
        showMenuAtCurrentLine();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void LogList::contextMenuEvent(QContextMenuEvent *event)
{
    // Covers menu requests that did not come from the mouse; their position need not lie on the
    // current line.
    if (event->reason() != QContextMenuEvent::Mouse) {
        showMenuAtCurrentLine();
        return;
    }
    // A right click has made the line under the pointer current.
    m_copy->setEnabled(currentItem() != nullptr);
    m_menu->popup(event->globalPos());
}

LogTab::LogTab(QWidget *parent)
    : QWidget(parent)
    , m_empty(new QLabel(this))
    , m_list(new LogList(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CompactPanel(12, this);
    layout->addWidget(panel, 1);
    m_empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    panel->content()->addWidget(m_empty);
    panel->content()->addWidget(m_list, 1);
}

void LogTab::update(const QStringList &lines, const AppText &text)
{
    m_empty->setText(text(QStringLiteral("noLogs")));
    // The label and the list take turns: exactly one of them is set visible.
    m_empty->setVisible(lines.isEmpty());
    m_list->setVisible(!lines.isEmpty());
    // A change of name is announced: set it only when it changes.
    if (const QString name = text(QStringLiteral("logTab")); m_list->accessibleName() != name)
        m_list->setAccessibleName(name);
    m_list->setCopyText(text(QStringLiteral("copyLine")));
    // The newest lines come first, so cutting from the end drops the oldest.
    m_list->showLines(lines.mid(0, ActivityLog::kCap));
}

} // namespace corvane
