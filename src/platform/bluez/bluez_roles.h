#pragma once

#include "platform/ble.h"

#include <memory>

namespace corvane {

// The BLE roles on BlueZ, reached on the system bus (DBUS_SYSTEM_BUS_ADDRESS
// points them at another bus). Both roles of one process share one connection.
std::unique_ptr<BleCentral> createBluezCentral();
std::unique_ptr<BlePeripheral> createBluezPeripheral();

} // namespace corvane
