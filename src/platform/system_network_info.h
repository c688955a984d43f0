#pragma once

#include "platform/network_info.h"

namespace corvane {

// Interfaces from QNetworkInterface; the Wi-Fi name from NetworkManager on the
// system bus (the access point of the active wireless connection).
class SystemNetworkInfo final : public NetworkInfo
{
public:
    QList<InterfaceAddresses> ipv4Interfaces() const override;
    QCoro::Task<std::optional<QString>> currentWifiName() override;
};

} // namespace corvane
