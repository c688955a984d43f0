#include "ui/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace corvane {

namespace {

// Called with each class name of the object, most derived first, until a
// factory answers: "QWidget" and "QFrame" reach here only for objects that
// no more specific interface covers.
QAccessibleInterface *containerAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QFrame"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

AccessibleItems::~AccessibleItems()
{
    for (const QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

AccessibleItem *AccessibleItems::item(int index, const std::function<AccessibleItem *()> &make)
{
    for (qsizetype i = m_ids.size() - 1; i >= 0; --i) {
        auto *item = static_cast<AccessibleItem *>(QAccessible::accessibleInterface(m_ids.at(i)));
        if (!item || !item->isValid()) {
            QAccessible::deleteAccessibleInterface(m_ids.takeAt(i));
            continue;
        }
        if (item->index() == index)
            return item;
    }
    AccessibleItem *made = make();
    m_ids.append(QAccessible::registerAccessibleInterface(made));
    return made;
}

void installAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(containerAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace corvane
