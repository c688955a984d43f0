/*
 * Shows files as a flat list with tick boxes that asks for changes and does not make them itself.
 * show() hands the model its paths and a predicate that says which are ticked, and the delegate
 * and the accessible items read both through data(). A click, a toggle key or an assistive action
 * ends in toggleRow(), which emits tickRequested() with the path and the wished state. A box looks
 * different once the predicate answers differently and the view reads it again, which show()
 * brings about. Paths from firstOutside on count as lying elsewhere and get their folder shown
 * too.
 */
#include "ui/send/send_file_list.h"

#include "ui/accessible_roles.h"
#include "ui/elision.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace corvane {

namespace {

constexpr int kSideMargin = 4;
constexpr int kSpacing = 8;
constexpr int kIconSize = 18;

// For "/home/docs/a.txt" this gives "a.txt"; a path without a slash comes back whole.
QString nameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// The same path gives "/home/docs" here, written with backslashes on Windows. The split is at "/",
// so it has to come before the conversion to native separators.
QString shownFolderOf(const QString &path)
{
    return QDir::toNativeSeparators(path.section(QLatin1Char('/'), 0, -2));
}

// A row as the rows of widgets looked: tick box, file icon, the name cut in
// the middle so that its end and extension stay.
class SendFileDelegate final : public QStyledItemDelegate
{
public:
    // The icon is rendered once and shared by the rows, which keeps painting cheap in a long list.
    explicit SendFileDelegate(QObject *parent)
        : QStyledItemDelegate(parent)
        , m_fileIcon(theme::icon(QStringLiteral("insert_drive_file"), theme::mutedGrey, kIconSize).pixmap(kIconSize, kIconSize))
    {
    }

    // Rows with a second line get the same height as the others. The view relies on this, since it
    // is told that its items are uniform and does not measure them one by one.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), SendFileList::kRowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        QStyle *style = view->style();
        // Both ways out of paint() need their own restore(), or font and pen would leak into the
        // next row.
        painter->save();
        if ((option.state & QStyle::State_HasFocus) && view->hasFocus())
            painter->fillRect(option.rect, theme::selectedTint); // the row Space and Enter act on

        QStyleOptionButton box;
        // initFrom() copies the state and rectangle of the whole view, so both are replaced with
        // those of this row's box. Without that the boxes would follow the view's focus and hover.
        box.initFrom(view);
        box.state = (option.state & QStyle::State_Enabled) | QStyle::State_Active;
        box.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        const int boxWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, &box, view);
        const int boxHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, &box, view);
        const int middle = option.rect.top() + option.rect.height() / 2;
        int x = option.rect.left() + kSideMargin;
        box.rect = QRect(x, middle - boxHeight / 2, boxWidth, boxHeight);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, view);
        x += boxWidth + kSpacing;

        painter->drawPixmap(QRect(x, middle - kIconSize / 2, kIconSize, kIconSize), m_fileIcon);
        x += kIconSize + kSpacing;

        // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide with a box of
        // 16, x is 54 and the width 299 - 4 - 54 + 1 = 242, so the text ends at 296, the side
        // margin away from the edge.
        QRect text(x, option.rect.top(), option.rect.right() - kSideMargin - x + 1, option.rect.height());
        const QString name = elide(index.data(Qt::DisplayRole).toString(), Elision::FileName, option.fontMetrics, text.width());
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        if (!index.data(SendFileListModel::OutsideRole).toBool()) {
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
            painter->restore();
            return;
        }
        // A file from elsewhere: its folder in small muted text under the name.
        QFont small = option.font;
        small.setPixelSize(11);
        const QFontMetrics smallMetrics(small);
        const int lines = option.fontMetrics.height() + smallMetrics.height();
        // Centres the two lines as one block: heights of 17 and 13 make 30, so the name starts 15
        // above the middle. setTop() keeps the bottom edge and changes the height, so the height
        // is set after it.
        text.setTop(middle - lines / 2);
        text.setHeight(option.fontMetrics.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        const QString folder = elide(index.data(SendFileListModel::FolderRole).toString(), Elision::Path, smallMetrics, text.width());
        painter->setFont(small);
        painter->setPen(theme::mutedGrey);
        painter->drawText(QRect(text.left(), text.bottom() + 1, text.width(), smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, folder);
        painter->restore();
    }

private:
    QPixmap m_fileIcon;
};

// One file of the list to assistive technology: a tick box named by the
// file, whose action ticks it as a click does.
class SendFileAccessible final : public AccessibleItem, public QAccessibleActionInterface
{
public:
    // The item keeps a guarded pointer and a persistent index, because assistive technology may
    // hold it longer than its row exists. The index moves along with rows inserted or removed
    // above it and turns invalid when its own row goes or the model is reset; isValid() reports
    // both.
    SendFileAccessible(SendFileList *list, const QModelIndex &index)
        : m_list(list)
        , m_index(index)
    {
    }

    int index() const override { return m_index.row(); }

    bool isValid() const override { return m_list && m_index.isValid(); }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return m_index.data(Qt::AccessibleTextRole).toString();
        if (kind == QAccessible::Description)
            return m_index.data(SendFileListModel::FolderRole).toString();
        return {};
    }

    // visualRect() is in viewport coordinates, while accessibility expects screen coordinates.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect row = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QAccessible::State list = parent()->state();
        state.invisible = list.invisible;
        // A row scrolled out of the viewport still exists as a child, but is reported as
        // offscreen.
        state.offscreen = list.offscreen || !m_list->viewport()->rect().intersects(m_list->visualRect(m_index));
        state.disabled = list.disabled;
        state.focusable = true;
        state.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        state.checkable = true;
        state.checked = m_index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return state;
    }

    // The action interface is a second base class at another address, so the cast has to happen
    // before the pointer becomes void; a plain this would point at the wrong part of the object.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    // Goes through toggleRow() like a click, so the caller sees the new state only after the tick
    // has been granted.
    void doAction(const QString &name) override
    {
        if (isValid() && name == toggleAction())
            m_list->toggleRow(m_index.row());
    }

private:
    QPointer<SendFileList> m_list;
    QPersistentModelIndex m_index;
};

// The list, whose children are its files (Qt's own items would offer a
// "Toggle" that selects, not one that ticks).
class SendFileListAccessible final : public QAccessibleWidget
{
public:
    explicit SendFileListAccessible(SendFileList *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    int childCount() const override { return list()->files()->rowCount(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return m_rows.item(index, [this, index] { return new SendFileAccessible(list(), list()->files()->index(index)); });
    }

    // static_cast checks nothing, so role and parent have to establish first that the child is one
    // of this list's items. An item whose row is gone yields -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || child->role() != QAccessible::CheckBox || child->parent() != this || !child->isValid())
            return -1;
        return static_cast<const SendFileAccessible *>(child)->index();
    }

    // The point comes in screen coordinates and is mapped to the viewport first. Below the last
    // row there is no index and so no child.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->currentIndex().isValid() ? child(list()->currentIndex().row()) : nullptr;
    }

private:
    SendFileList *list() const { return static_cast<SendFileList *>(widget()); }

    mutable AccessibleItems m_rows;
};

QAccessibleInterface *sendFileListAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("corvane::SendFileList") && object && object->isWidgetType())
        return new SendFileListAccessible(static_cast<SendFileList *>(object));
    return nullptr;
}

// A key with Ctrl, Shift or Alt held is left to the view. The keypad flag is let through, because
// Enter on the number pad carries it.
bool isToggleKey(const QKeyEvent &event)
{
    if (event.modifiers() & ~(Qt::KeypadModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

} // namespace

SendFileListModel::SendFileListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Brings the model to a new list with as little disturbance as it can. A row insert or removal
// keeps the current row and scroll position, which a reset would lose, so a reset is left for
// changes that cannot be told as one row. firstOutside is the index of the first path from
// elsewhere and equals the list's size when there are none.
void SendFileListModel::show(const QStringList &paths, qsizetype firstOutside, IsTicked isTicked)
{
    // Replaced before the rows change, so a view that reads during the signals below gets the new
    // answers.
    m_isTicked = std::move(isTicked);
    // Compares how many paths lie outside: five paths with firstOutside 3 have two. Past this test
    // the number is unchanged, so a difference in size comes from the files before them.
    if (paths.size() - firstOutside != m_paths.size() - m_firstOutside) {
        // Files from outside came or went: start afresh.
        beginResetModel();
        m_paths = paths;
        m_firstOutside = firstOutside;
        endResetModel();
        return;
    }
    m_firstOutside = firstOutside;
    const qsizetype had = m_paths.size();
    if (paths == m_paths) {
        // Shared with the list shown (the usual case): only ticks can differ.
        m_paths = paths;
    } else if (paths.size() == had + 1 || paths.size() == had - 1) {
        // One file saved or gone: the rows around it stay where they are.
        const bool added = paths.size() > had;
        const QStringList &longer = added ? paths : m_paths;
        const QStringList &shorter = added ? m_paths : paths;
        // Finds where the lists part. For [a, c] and [a, b, c] that is 1, and the check below then
        // compares the rest, [c] with [c], past the extra entry. If the rests differ, more than
        // one file changed and the list is reset. An extra entry at the very end gives at =
        // shorter.size().
        const qsizetype at = std::mismatch(shorter.cbegin(), shorter.cend(), longer.cbegin()).first - shorter.cbegin();
        if (!std::equal(shorter.cbegin() + at, shorter.cend(), longer.cbegin() + at + 1)) {
            beginResetModel();
            m_paths = paths;
            endResetModel();
            return;
        }
        const int row = static_cast<int>(at);
        if (added)
            beginInsertRows({}, row, row);
        else
            beginRemoveRows({}, row, row);
        // Qt requires the data to change between the begin and end calls. One of longer and
        // shorter refers to m_paths, so neither tells the old list from the new after this; added
        // was worked out beforehand.
        m_paths = paths;
        if (added)
            endInsertRows();
        else
            endRemoveRows();
    } else {
        beginResetModel();
        m_paths = paths;
        endResetModel();
        return;
    }
    // The predicate may answer differently for any row, so the whole range is announced, for the
    // check state alone. The reset branches return earlier because a reset makes the view read
    // everything again.
    if (!m_paths.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_paths.size()) - 1), {Qt::CheckStateRole});
}

// A list has no children below its rows, so a valid parent has to report 0.
int SendFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_paths.size());
}

QVariant SendFileListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &path = m_paths.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return nameOf(path);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        // A file from elsewhere is told apart from a namesake in the folder by where it lies.
        return index.row() < m_firstOutside ? nameOf(path) : nameOf(path) + QStringLiteral(" — ") + shownFolderOf(path);
    case Qt::CheckStateRole:
        // Ticks are not stored here: each read asks the predicate, and without one the row counts
        // as unticked.
        return m_isTicked && m_isTicked(path) ? Qt::Checked : Qt::Unchecked;
    case PathRole:
        return path;
    case FolderRole:
        return shownFolderOf(path);
    case OutsideRole:
        return index.row() >= m_firstOutside;
    default:
        return {};
    }
}

SendFileList::SendFileList(QWidget *parent)
    : QListView(parent)
    , m_model(new SendFileListModel(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(sendFileListAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    setModel(m_model);
    setItemDelegate(new SendFileDelegate(this));
    // Rows of one height let the view place 50,000 of them without measuring each.
    setUniformItemSizes(true);
    // Ticks take the place of selection; the current index alone marks the row that the keys act
    // on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false); // rows sit on the panel's white
    setAutoFillBackground(false);
}

// Asks for the opposite of the state shown now and changes nothing itself. A row out of range
// gives an invalid index and is ignored.
void SendFileList::toggleRow(int row)
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid())
        return;
    const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    Q_EMIT tickRequested(index.data(SendFileListModel::PathRole).toString(), !ticked);
}

// A toggle key is consumed here, so the view does not also act on Space or Enter. Other keys, such
// as the arrows that move the current row, go on to the view.
void SendFileList::keyPressEvent(QKeyEvent *event)
{
    if (isToggleKey(*event) && currentIndex().isValid()) {
        toggleRow(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// Remembers the row under a left press for the release to compare with; another button clears it.
void SendFileList::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    QListView::mousePressEvent(event);
}

// Qt sends press, release, double click, release, and the first release has cleared m_pressed.
// Without setting it again here the second release would find no row and the tick would change
// once.
void SendFileList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click ticks again, as on a tick box.
    mousePressEvent(event);
}

// The tick follows on release and on the same row, so dragging off a row before letting go cancels
// it. A press and release on empty space give two equal invalid indexes, which is why m_pressed is
// tested for validity.
void SendFileList::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex released = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_pressed.isValid() && released == m_pressed)
        toggleRow(released.row());
    m_pressed = QModelIndex();
    QListView::mouseReleaseEvent(event);
}

// Makes the first row current when there is none, so that Space and Enter have something to act on
// as soon as the list gets the focus. An empty list is left without one.
void SendFileList::focusInEvent(QFocusEvent *event)
{
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
    QListView::focusInEvent(event);
}

} // namespace corvane
