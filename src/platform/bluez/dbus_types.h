#pragma once

#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace corvane::bluez {

// a{sa{sv}}: interface name -> properties, as in InterfacesAdded.
using InterfaceMap = QMap<QString, QVariantMap>;
// a{oa{sa{sv}}}: the reply of ObjectManager.GetManagedObjects.
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Makes the container types above known to QtDBus; safe to call repeatedly.
void registerDBusTypes();

} // namespace corvane::bluez

Q_DECLARE_METATYPE(corvane::bluez::InterfaceMap)
Q_DECLARE_METATYPE(corvane::bluez::ManagedObjects)
