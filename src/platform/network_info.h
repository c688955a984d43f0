#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

struct InterfaceAddresses
{
    QString interfaceName;
    QList<QHostAddress> ipv4Addresses; // loopback and link-local already left out
};

// Network interfaces and the name of the current Wi-Fi network.
class NetworkInfo
{
public:
    virtual ~NetworkInfo() = default;
    // In the order the system reports them. May raise PlatformError.
    virtual QList<InterfaceAddresses> ipv4Interfaces() const = 0;
    // The SSID as the system gives it, or nothing. May raise PlatformError.
    virtual QCoro::Task<std::optional<QString>> currentWifiName() = 0;
};

} // namespace corvane
