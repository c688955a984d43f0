/*
 * Collects the usable IPv4 addresses of the interfaces that are up, and finds the Wi-Fi name by
 * walking NetworkManager's objects over D-Bus. The walk goes from active connection to device to
 * access point to SSID, one awaited property read per step. An error reply to any of these reads
 * leaves the coroutine as a PlatformError, while a missing bus, service or wireless link gives
 * nothing.
 */
#include "platform/system_network_info.h"

#include "platform/errors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QNetworkInterface>

#include <QCoro/QCoroDBus>

namespace corvane {

namespace {

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

bool isLinkLocal(const QHostAddress &address)
{
    return address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}

// The parameters are taken by value so that the coroutine frame owns them across the wait.
QCoro::Task<QVariant> property(QDBusConnection bus, QString path, QString interface, QString name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNetworkManager, path, kProperties, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = co_await bus.asyncCall(call);
    // The D-Bus error name becomes the code of the PlatformError.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformError(reply.errorName(), reply.errorMessage());
    // value(0) on an empty argument list gives an invalid QVariant instead of failing; Get wraps
    // its result in a D-Bus variant, which the next line unwraps.
    const QVariant value = reply.arguments().value(0);
    co_return value.value<QDBusVariant>().variant();
}

QString objectPath(const QVariant &value)
{
    return value.value<QDBusObjectPath>().path();
}

} // namespace

QList<InterfaceAddresses> SystemNetworkInfo::ipv4Interfaces() const
{
    QList<InterfaceAddresses> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        InterfaceAddresses entry{interface.name(), {}};
        for (const QNetworkAddressEntry &address : interface.addressEntries()) {
            const QHostAddress ip = address.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || isLinkLocal(ip))
                continue;
            entry.ipv4Addresses.append(ip);
        }
        // An interface left without an address, such as loopback, is not reported at all.
        if (!entry.ipv4Addresses.isEmpty())
            result.append(entry);
    }
    return result;
}

QCoro::Task<std::optional<QString>> SystemNetworkInfo::currentWifiName()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: the service is looked up only once the bus is known to be connected.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kNetworkManager).value())
        co_return std::nullopt;

    const QVariant primary = co_await property(bus, QStringLiteral("/org/freedesktop/NetworkManager"), kNetworkManager,
                                               QStringLiteral("PrimaryConnection"));
    QStringList candidates;
    // NetworkManager gives the path "/" where there is no object.
    if (const QString path = objectPath(primary); !path.isEmpty() && path != QLatin1String("/"))
        candidates << path;
    const QVariant active = co_await property(bus, QStringLiteral("/org/freedesktop/NetworkManager"), kNetworkManager,
                                              QStringLiteral("ActiveConnections"));
    // The primary connection stays first and is not repeated: primary /a with active /b and /a
    // gives /a, /b. qdbus_cast is needed because the array arrives still marshalled in a
    // QDBusArgument.
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(active))
        if (!candidates.contains(path.path()))
            candidates << path.path();

    const QString activeInterface = kNetworkManager + QStringLiteral(".Connection.Active");
    for (const QString &connection : std::as_const(candidates)) {
        const QVariant type = co_await property(bus, connection, activeInterface, QStringLiteral("Type"));
        if (type.toString() != QLatin1String("802-11-wireless"))
            continue;
        const QVariant devices = co_await property(bus, connection, activeInterface, QStringLiteral("Devices"));
        for (const QDBusObjectPath &device : qdbus_cast<QList<QDBusObjectPath>>(devices)) {
            const QVariant accessPoint = co_await property(bus, device.path(), kNetworkManager + QStringLiteral(".Device.Wireless"),
                                                           QStringLiteral("ActiveAccessPoint"));
            const QString apPath = objectPath(accessPoint);
            // A wireless device without an access point is passed over, and the search goes on
            // with the next one.
            if (apPath.isEmpty() || apPath == QLatin1String("/"))
                continue;
            const QVariant ssid = co_await property(bus, apPath, kNetworkManager + QStringLiteral(".AccessPoint"), QStringLiteral("Ssid"));
            // The SSID arrives as raw bytes and is decoded as UTF-8; the first one found ends the
            // search.
            co_return QString::fromUtf8(ssid.toByteArray());
        }
    }
    co_return std::nullopt;
}

} // namespace corvane
