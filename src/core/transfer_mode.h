#pragma once

#include <QString>

namespace corvane {

// How files travel: as Bluetooth packets, or as HTTP uploads over the local
// network. Every launch starts in Standard; the mode is never stored.
enum class TransferMode { Standard, Fast };

// "standard" or "fast": the words of the handshake record and the log.
QString transferModeWord(TransferMode mode);

} // namespace corvane
