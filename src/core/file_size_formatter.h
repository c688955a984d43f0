#pragma once

#include <QString>

namespace corvane {

// "1023 B", "1.5 KB", "1024.0 KB", "1.0 MB", "5.0 GB": one decimal, halves away from zero.
QString formatBytes(qint64 bytes);

} // namespace corvane
