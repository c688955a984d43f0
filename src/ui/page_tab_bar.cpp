/*
 * Gives the tab bar an accessibility tree of its own, in which the tabs are child objects although
 * no tab is a widget. Constructing a bar installs a factory with QAccessible; when a client asks
 * for the bar's interface, the factory builds the bar object, whose child() supplies the tab
 * objects. A tab object holds just a guarded pointer and an index, and reads text, state and
 * geometry from the live bar at each call. In the other direction, currentChanged makes the bar
 * send state events for the tab left and the tab entered.
 */
#include "ui/page_tab_bar.h"

#include "ui/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

namespace corvane {

namespace {

class PageTabAccessible final : public AccessibleItem, public QAccessibleActionInterface
{
public:
    PageTabAccessible(QTabBar *bar, int index)
        : m_bar(bar)
        , m_index(index)
    {
    }

    int index() const override { return m_index; }

    // The guarded pointer turns null when the bar is destroyed while a client still holds this
    // object. The index stays fixed, so index 2 is valid with three tabs and invalid once one is
    // removed.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
            const QString name = m_bar->accessibleTabName(m_index);
            return name.isEmpty() ? m_bar->tabText(m_index) : name;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return {};
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QAccessible::State bar = parent()->state();
        const bool current = m_bar->currentIndex() == m_index;
        state.invisible = bar.invisible;
        state.offscreen = bar.offscreen;
        state.disabled = bar.disabled || !m_bar->isTabEnabled(m_index);
        state.focusable = true;
        state.selectable = true;
        state.selected = current;
        state.focused = current && m_bar->hasFocus();
        return state;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(tab.topLeft()), tab.size());
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is a second base class, so its address differs from this; the cast
        // has to come before the conversion to void pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (isValid() && name == pressAction())
            m_bar->setCurrentIndex(m_index);
    }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The bar: its tabs are its children (its scroll buttons are never shown).
class PageTabBarAccessible final : public QAccessibleWidget
{
public:
    explicit PageTabBarAccessible(QTabBar *bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }

    int childCount() const override { return bar()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        // tabAt() and currentIndex() give -1 for no tab, and childAt(), focusChild() and
        // announceSelection() pass that straight in, so this check serves them too.
        if (index < 0 || index >= bar()->count())
            return nullptr;
        return m_tabs.item(index, [this, index] { return new PageTabAccessible(bar(), index); });
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast below is unchecked, so role and parent are compared first. Comparing parents by
        // pointer works because QAccessible keeps one interface per object.
        if (!child || child->role() != QAccessible::PageTab || child->parent() != this)
            return -1;
        return static_cast<const PageTabAccessible *>(child)->index();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        return child(bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y))));
    }

    QAccessibleInterface *focusChild() const override
    {
        return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
    }

private:
    QTabBar *bar() const { return static_cast<QTabBar *>(widget()); }

    mutable AccessibleItems m_tabs;
};

QAccessibleInterface *pageTabBarAccessible(const QString &className, QObject *object)
{
    // The name comes from the meta-object and so includes the namespace. Null lets another factory
    // answer.
    if (className == QLatin1String("corvane::PageTabBar") && object && object->isWidgetType())
        return new PageTabBarAccessible(static_cast<QTabBar *>(object));
    return nullptr;
}

} // namespace

PageTabBar::PageTabBar(QWidget *parent)
    : QTabBar(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(pageTabBarAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    connect(this, &QTabBar::currentChanged, this, &PageTabBar::announceSelection);
}

void PageTabBar::announceSelection(int current)
{
    // currentChanged carries the new index alone, so the old one is remembered here. It is stored
    // before the activity check, so a screen reader started later still gets the right previous
    // tab. At first it is -1, for which child() returns null and no event is sent.
    const int previous = m_announced;
    m_announced = current;
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(this);
    QAccessible::State selection;
    // The event's state names the flags that changed, not their new values, so the same one serves
    // the tab losing the selection and the tab gaining it.
    selection.selected = true;
    for (const int index : {previous, current}) {
        if (QAccessibleInterface *tab = bar ? bar->child(index) : nullptr) {
            QAccessibleStateChangeEvent event(tab, selection);
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace corvane
