/*
 * Registers the D-Bus containers once per process: the static initialiser runs on the first call
 * only.
 */
#include "platform/bluez/dbus_types.h"

#include <QDBusMetaType>

namespace corvane::bluez {

void registerDBusTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace corvane::bluez
