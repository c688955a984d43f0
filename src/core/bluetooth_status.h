#pragma once

#include <QString>

namespace corvane {

// What the header says about Bluetooth: the state of the receiving role's
// adapter, or that the Bluetooth setup failed.
enum class BluetoothStatus { Checking, Available, Off, Unauthorized, Unsupported, Unavailable };

// The text key of the status label.
QString bluetoothStatusKey(BluetoothStatus status);

} // namespace corvane
