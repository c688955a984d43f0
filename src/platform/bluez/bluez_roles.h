#pragma once

#include "platform/ble.h"
#include "platform/gatt_write_queue.h"

#include <memory>

namespace corvane {

// The BLE roles on BlueZ, reached on the system bus (DBUS_SYSTEM_BUS_ADDRESS
// points them at another bus). Both roles of one process share one connection.
std::unique_ptr<BleCentral> createBluezCentral();
// The writes waiting to be handed over are bounded by writeLimits.
std::unique_ptr<BlePeripheral> createBluezPeripheral(GattWriteQueue::Limits writeLimits = GattWriteQueue::kDefaultLimits);

} // namespace corvane
