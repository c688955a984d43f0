#pragma once

#include "platform/ble.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace corvane::phone {

// [serviceId], built outside coroutine frames: GCC 12 cannot keep the array
// behind an initializer list in one.
QList<QUuid> transferServiceOnly();

// Waits until the role's adapter is powered on; raises StateError past the limit.
QCoro::Task<> waitForPoweredOn(BleCentral *central, std::chrono::milliseconds limit);
QCoro::Task<> waitForPoweredOn(BlePeripheral *peripheral, std::chrono::milliseconds limit);

// Scans for a device that advertises the transfer service under `name`.
QCoro::Task<DiscoveredPhone> findDevice(BleCentral *central, QString name, std::chrono::milliseconds limit);

// A connection to a device's transfer characteristic, ready for writes.
struct TransferLink
{
    QString peerId;
    RemoteCharacteristic transfer;
    int maximumWriteLength = 0;
};

// Finds the device by name, connects, discovers its services and takes the
// transfer characteristic, with the time limits the application uses.
QCoro::Task<TransferLink> openTransferLink(BleCentral *central, QString name);

} // namespace corvane::phone
