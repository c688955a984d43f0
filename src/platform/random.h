#pragma once

#include <QtGlobal>

namespace corvane {

// A uniformly drawn integer in [0, bound) from the system's cryptographically
// secure source.
quint32 secureRandomBelow(quint32 bound);

} // namespace corvane
