#pragma once

#include "platform/ble.h"

namespace corvane {

// The transfer service: primary, no included services, one characteristic
// (read, write, write without response; readable and writable; no descriptors,
// no stored value).
GattServiceDefinition transferServiceDefinition();

} // namespace corvane
