#pragma once

namespace corvane {

// How the incoming file on display arrives.
enum class IncomingTransport { BluetoothPackets, WifiUpload };

} // namespace corvane
