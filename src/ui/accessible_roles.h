#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QList>

#include <functional>

namespace corvane {

// How plain containers appear to assistive technology: a window made of a
// bare QWidget is a frame, and a QFrame that only groups controls (a panel,
// a placeholder) is a panel, which screen readers pass over while it has no
// name. Qt would announce the first as a filler and the second as a frame
// of its own. Installed once, before the widgets it concerns are shown.
void installAccessibleRoles();

// The interface of an item drawn by its control, with no widget of its own
// (a page tab, a line of the log): a leaf whose parent is the control.
class AccessibleItem : public QAccessibleInterface
{
public:
    // Where the item is among its control's items now.
    virtual int index() const = 0;

    QObject *object() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
};

// The item interfaces of one control, registered with Qt so that assistive
// technology keeps one identity per item; dropped once no longer valid, and
// all of them with the cache.
class AccessibleItems final
{
    Q_DISABLE_COPY_MOVE(AccessibleItems)
public:
    AccessibleItems() = default;
    ~AccessibleItems();
    // The item at index, made by make the first time it is asked for.
    AccessibleItem *item(int index, const std::function<AccessibleItem *()> &make);

private:
    QList<QAccessible::Id> m_ids;
};

} // namespace corvane
