#include "pages/receiver_home_page/send/phone_discovery.h"

#include "core/bluetooth_config.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include <algorithm>

namespace corvane {

QString shortDeviceId(const QString &identifier)
{
    QString compact = identifier;
    compact.remove(QLatin1Char('-'));
    return compact.size() > 4 ? compact.right(4) : compact;
}

QString ReceiverHomePageState::deviceLabel(const DiscoveredPhone &phone) const
{
    const QString name = phone.name.value_or(QString()).trimmed();
    if (name.isEmpty())
        return phone.peerId;
    const auto namesakes = std::count_if(discoveredPhones.cbegin(), discoveredPhones.cend(), [&](const DiscoveredPhone &other) {
        return other.name.value_or(QString()).trimmed() == name;
    });
    if (namesakes < 2)
        return name;
    return name + QStringLiteral(" (") + shortDeviceId(phone.peerId) + QLatin1Char(')');
}

void ReceiverHomePageState::handleDiscovered(const DiscoveredPhone &phone)
{
    if (!phone.serviceUuids.contains(serviceId))
        return;
    const bool known = std::any_of(discoveredPhones.cbegin(), discoveredPhones.cend(),
                                   [&](const DiscoveredPhone &other) { return other.samePhone(phone); });
    if (known)
        return;
    setState([&] { discoveredPhones.append(phone); });
    if (sheetRefresh)
        sheetRefresh();
    log(QStringLiteral("모바일 수신 장치 발견: ") + deviceLabel(phone));
}

} // namespace corvane
