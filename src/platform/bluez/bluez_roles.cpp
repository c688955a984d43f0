/*
 * Builds the BlueZ roles and returns them as the abstract BLE interfaces, so callers own a role
 * without including its class.
 */
#include "platform/bluez/bluez_roles.h"

#include "platform/bluez/bluez_central.h"
#include "platform/bluez/bluez_peripheral.h"

namespace corvane {

std::unique_ptr<BleCentral> createBluezCentral()
{
    return std::make_unique<bluez::BluezCentral>();
}

std::unique_ptr<BlePeripheral> createBluezPeripheral(GattWriteQueue::Limits writeLimits)
{
    return std::make_unique<bluez::BluezPeripheral>(writeLimits);
}

} // namespace corvane
