/*
 * Turns an adapter state into its fixed text name.
 */
#include "platform/ble.h"

namespace corvane {

QString adapterStateName(AdapterState state)
{
    switch (state) {
    case AdapterState::Unknown:
        return QStringLiteral("unknown");
    case AdapterState::Unsupported:
        return QStringLiteral("unsupported");
    case AdapterState::Unauthorized:
        return QStringLiteral("unauthorized");
    case AdapterState::PoweredOff:
        return QStringLiteral("poweredOff");
    case AdapterState::PoweredOn:
        return QStringLiteral("poweredOn");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it reads as
    // unknown.
    return QStringLiteral("unknown");
}

} // namespace corvane
