/*
 * Keeps the list of phones that a Bluetooth scan turns up and tells its users of each change
 * through changed(). A central has to be attached before start() does anything; its discoveries
 * then run through handleDiscovered() into the list. The scanning flag goes up before discovery is
 * requested and comes down only once it has stopped or failed to start.
 */
#include "services/send/phone_scanner.h"

#include "core/bluetooth_config.h"
#include "core/log_text.h"
#include "platform/errors.h"
#include "services/activity_log.h"

#include <algorithm>

namespace corvane {

// "12AB-34CD" gives "34CD"; a text of four characters or fewer without its dashes, such as "A-B",
// comes back whole as "AB".
QString shortDeviceId(const QString &identifier)
{
    QString compact = identifier;
    compact.remove(QLatin1Char('-'));
    return compact.size() > 4 ? compact.right(4) : compact;
}

PhoneScanner::PhoneScanner(ActivityLog &log, std::function<bool()> sending, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_sending(std::move(sending))
{
}

PhoneScanner::~PhoneScanner() = default;

// Only the latest connection is remembered, so detach() has to come before another central is
// attached.
void PhoneScanner::attach(BleCentral &central)
{
    m_central = &central;
    m_subscription = connect(&central, &BleCentral::discovered, this, &PhoneScanner::handleDiscovered);
}

void PhoneScanner::detach()
{
    disconnect(m_subscription);
}

void PhoneScanner::choose(const DiscoveredPhone &phone)
{
    m_choice = phone;
    Q_EMIT changed();
}

void PhoneScanner::setScanning(bool scanning)
{
    m_scanning = scanning;
    Q_EMIT changed();
}

QString PhoneScanner::label(const DiscoveredPhone &phone) const
{
    const QString name = phone.name.value_or(QString()).trimmed();
    if (name.isEmpty())
        return phone.peerId;
    // The count includes the phone itself once it is listed, so a second match is what makes the
    // name ambiguous: two phones named "Phone" become "Phone (34CD)" and "Phone (77F0)".
    const auto namesakes = std::count_if(m_phones.cbegin(), m_phones.cend(), [&](const DiscoveredPhone &other) {
        return other.name.value_or(QString()).trimmed() == name;
    });
    if (namesakes < 2)
        return name;
    return name + QStringLiteral(" (") + shortDeviceId(phone.peerId) + QLatin1Char(')');
}

QCoro::Task<> PhoneScanner::start()
{
    BleCentral *central = m_central;
    if (!central || m_sending())
        co_return;
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        // Tested before anything is emptied: with the adapter off, the old list and choice stay.
        if (central->state() != AdapterState::PoweredOn) {
            m_log.append(logtext::phoneScanUnavailable());
            co_return;
        }
        // Emptied before the wait: a caller that does not wait sees it at once,
        // and reports that come during the start are kept.
        m_phones.clear();
        m_choice.reset();
        setScanning(true);
        // No braced list inside co_await: GCC 12 cannot keep its array in the frame.
        const QList<QUuid> filter{serviceId};
        co_await central->startDiscovery(filter);
        if (!alive)
            co_return;
        m_log.append(logtext::phoneScanStarted());
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure || !alive)
        co_return;
    m_log.append(logtext::phoneScanFailed(*failure));
    // Takes back the flag raised ahead of the wait, or stop() would try to end a scan that never
    // began.
    setScanning(false);
}

QCoro::Task<> PhoneScanner::stop()
{
    BleCentral *central = m_central;
    if (!central || !m_scanning)
        co_return;
    const LifetimeGuard alive = m_lifetime.guard();
    // If this raises, the flag stays up and the error goes to the caller, so stop() can be called
    // again.
    co_await central->stopDiscovery();
    if (!alive)
        co_return;
    setScanning(false);
    m_log.append(logtext::phoneScanStopped());
}

QCoro::Task<> PhoneScanner::stopForSend()
{
    BleCentral *central = m_central;
    if (!central || !m_scanning)
        co_return;
    const LifetimeGuard alive = m_lifetime.guard();
    co_await central->stopDiscovery();
    if (alive)
        setScanning(false);
}

void PhoneScanner::handleDiscovered(const DiscoveredPhone &phone)
{
    if (!phone.serviceUuids.contains(serviceId))
        return;
    const bool known = std::any_of(m_phones.cbegin(), m_phones.cend(), [&](const DiscoveredPhone &other) { return other.samePhone(phone); });
    if (known)
        return;
    // Listed before label() is asked, so that the new phone counts among its namesakes and the log
    // line already carries the suffix.
    m_phones.append(phone);
    Q_EMIT changed();
    m_log.append(logtext::phoneFound(label(phone)));
}

} // namespace corvane
