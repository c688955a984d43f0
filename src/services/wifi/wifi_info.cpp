/*
 * Queries the network name and publishes it through changed(), emitted once when a query starts
 * and again when its result is stored.
 */
#include "services/wifi/wifi_info.h"

#include "platform/network_info.h"

#include <QRegularExpression>

namespace corvane {

std::optional<QString> cleanWifiName(const std::optional<QString> &answer)
{
    if (!answer)
        return std::nullopt;
    QString name = answer->trimmed();
    if (name.isEmpty() || name == QLatin1String("<unknown ssid>"))
        return std::nullopt;
    // Applied after the placeholder check, so a quoted "<unknown ssid>" stays a name; blanks
    // inside the quotes stay too.
    static const QRegularExpression outerQuotes(QStringLiteral("^\"+|\"+$"));
    return name.remove(outerQuotes);
}

WifiInfo::WifiInfo(NetworkInfo &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

WifiInfo::~WifiInfo() = default;

QCoro::Task<> WifiInfo::refresh()
{
    m_refreshing = true;
    Q_EMIT changed();
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> name;
    try {
        name = cleanWifiName(co_await m_network.currentWifiName());
    } catch (const std::exception &) {
        name = std::nullopt;
    }
    // After destruction during the wait, the members below no longer exist.
    if (!alive)
        co_return;
    m_name = name;
    m_refreshing = false;
    Q_EMIT changed();
}

} // namespace corvane
