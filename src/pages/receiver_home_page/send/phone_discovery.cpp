/*
 * Starts and stops the scan for phones and keeps the list it fills. startPhoneScan() empties the
 * list and raises isScanningPhones before waiting for the adapter. handleDiscovered() then appends
 * phones that offer the service and are not listed yet, calling sheetRefresh, if set, so that the
 * sheet can follow. Labels depend on the current list, because deviceLabel() adds a short id only
 * where names collide.
 */
#include "pages/receiver_home_page/send/phone_discovery.h"

#include "core/bluetooth_config.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "platform/errors.h"

#include <algorithm>

namespace corvane {

QString shortDeviceId(const QString &identifier)
{
    QString compact = identifier;
    compact.remove(QLatin1Char('-'));
    // "12-34-56" becomes "3456", while a text of four characters or fewer is returned whole.
    return compact.size() > 4 ? compact.right(4) : compact;
}

QString ReceiverHomePageState::deviceLabel(const DiscoveredPhone &phone) const
{
    const QString name = phone.name.value_or(QString()).trimmed();
    if (name.isEmpty())
        return phone.peerId;
    // The count includes the phone itself once it is listed, hence the threshold of two. Two
    // phones named "Phone" are told apart as "Phone (12ab)" and "Phone (34cd)"; a single one stays
    // "Phone".
    const auto namesakes = std::count_if(discoveredPhones.cbegin(), discoveredPhones.cend(), [&](const DiscoveredPhone &other) {
        return other.name.value_or(QString()).trimmed() == name;
    });
    if (namesakes < 2)
        return name;
    return name + QStringLiteral(" (") + shortDeviceId(phone.peerId) + QLatin1Char(')');
}

QCoro::Task<> ReceiverHomePageState::startPhoneScan()
{
    if (!centralManager || isSending)
        co_return;
    const LifetimeGuard alive = guard();
    std::optional<QString> failure;
    try {
        // With the adapter not powered on, the earlier list, the selection and the scanning flag
        // stay untouched.
        if (centralManager->state() != AdapterState::PoweredOn) {
            log(QStringLiteral("모바일 검색 불가: Bluetooth 상태를 확인해주세요."));
            co_return;
        }
        // Emptied before the wait: a caller that does not wait sees it at once,
        // and reports that come during the start are kept.
        setState([&] {
            discoveredPhones.clear();
            selectedPhone.reset();
            isScanningPhones = true;
        });
        // No braced list inside co_await: GCC 12 cannot keep its array in the frame.
        const QList<QUuid> filter{serviceId};
        co_await centralManager->startDiscovery(filter);
        if (!alive)
            co_return;
        log(QStringLiteral("모바일 수신 장치 검색 시작"));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // A failed start must lower the flag raised above, or openSendDeviceSheet() would take a scan
    // to be running and not start another.
    if (!failure || !alive)
        co_return;
    log(QStringLiteral("모바일 검색 실패: ") + *failure);
    if (mounted())
        setState([&] { isScanningPhones = false; });
}

QCoro::Task<> ReceiverHomePageState::stopPhoneScan()
{
    if (!centralManager || !isScanningPhones)
        co_return;
    const LifetimeGuard alive = guard();
    co_await centralManager->stopDiscovery();
    if (!alive || !mounted())
        co_return;
    setState([&] { isScanningPhones = false; });
    if (sheetRefresh)
        sheetRefresh();
    log(QStringLiteral("모바일 검색 중지"));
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
    // Labelled after the append, so a second phone of the same name is already logged with its
    // short id.
    log(QStringLiteral("모바일 수신 장치 발견: ") + deviceLabel(phone));
}

} // namespace corvane
