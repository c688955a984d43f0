#pragma once

#include <QUuid>

namespace corvane {

// The transfer service and its one characteristic; the phone app uses the same two.
inline const QUuid serviceId{QStringLiteral("7df7c7dc-c1a7-41a7-9ba5-7456d0dc8f01")};
inline const QUuid transferId{QStringLiteral("2cf66c46-839a-4ae1-9190-3e8a4dc3e920")};

} // namespace corvane
