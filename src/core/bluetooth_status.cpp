/*
 * Maps the Bluetooth status to a text key, which still has to be looked up for display.
 */
#include "core/bluetooth_status.h"

namespace corvane {

QString bluetoothStatusKey(BluetoothStatus status)
{
    switch (status) {
    case BluetoothStatus::Checking:
        return QStringLiteral("bluetoothUnknown");
    case BluetoothStatus::Available:
        return QStringLiteral("bluetoothAvailable");
    case BluetoothStatus::Off:
        return QStringLiteral("bluetoothOffStatus");
    case BluetoothStatus::Unauthorized:
        return QStringLiteral("bluetoothUnauthorized");
    case BluetoothStatus::Unsupported:
        return QStringLiteral("bluetoothUnsupported");
    case BluetoothStatus::Unavailable:
        return QStringLiteral("bluetoothUnavailable");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // about an unhandled status.
    return QStringLiteral("bluetoothUnknown");
}

} // namespace corvane
