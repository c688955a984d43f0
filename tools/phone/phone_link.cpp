/*
 * Brings a central from an adapter that may still be off to a link on a named device's transfer
 * characteristic. openTransferLink chains the steps, and each needs the one before: power, scan,
 * connection, service discovery, write length. The waits for power and for a scan report loop over
 * a signal and check their condition again until one fixed deadline passes. Failures reach the
 * caller as exceptions.
 */
#include "phone_link.h"

#include "core/bluetooth_config.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "transfer/ble_link.h"

#include <QDeadlineTimer>

#include <memory>

namespace corvane::phone {

namespace {

// Rounds down to whole milliseconds: 1.9 ms left becomes 1 ms, and an expired deadline gives 0.
std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
}

template<typename Role>
QCoro::Task<> waitForOn(Role *role, std::chrono::milliseconds limit)
{
    // One deadline covers all rounds: with a limit of 10 s, a change to some other state after 4 s
    // leaves 6 s for the next wait.
    const QDeadlineTimer deadline(limit);
    // Unknown turns into an answer soon; anything else may still change (power, restart).
    while (role->state() != AdapterState::PoweredOn && !deadline.hasExpired())
        co_await nextSignal(role, &Role::stateChanged, remaining(deadline));
    // Tests the state, not the deadline, so an adapter that comes on just as time runs out still
    // counts.
    if (role->state() != AdapterState::PoweredOn)
        throw StateError(QStringLiteral("Bluetooth is %1").arg(adapterStateName(role->state())));
}

} // namespace

QList<QUuid> transferServiceOnly()
{
    return {serviceId};
}

QCoro::Task<> waitForPoweredOn(BleCentral *central, std::chrono::milliseconds limit)
{
    return waitForOn(central, limit);
}

QCoro::Task<> waitForPoweredOn(BlePeripheral *peripheral, std::chrono::milliseconds limit)
{
    return waitForOn(peripheral, limit);
}

QCoro::Task<DiscoveredPhone> findDevice(BleCentral *central, QString name, std::chrono::milliseconds limit)
{
    auto found = std::make_shared<std::optional<DiscoveredPhone>>();
    // Connected before the scan starts, so a report that arrives while startDiscovery() is pending
    // is kept.
    const auto connection = QObject::connect(central, &BleCentral::discovered, central,
                                             [found, name](const DiscoveredPhone &phone) {
                                                 // The first exact, case-sensitive match wins; later
                                                 // reports do not replace it.
                                                 if (!*found && phone.name == name)
                                                     *found = phone;
                                             });
    const QDeadlineTimer deadline(limit);
    try {
        co_await central->startDiscovery(transferServiceOnly());
        // The connection above records every report; this only wakes us for it.
        while (!*found && !deadline.hasExpired())
            co_await nextSignal(central, &BleCentral::discovered, remaining(deadline));
    } catch (...) {
        QObject::disconnect(connection);
        throw;
    }
    QObject::disconnect(connection);
    // Comes before the result is judged, so a scan that found nothing is stopped too.
    co_await central->stopDiscovery();
    if (!*found)
        throw StateError(QStringLiteral("No device named \"%1\" advertises the transfer service").arg(name));
    co_return **found;
}

QCoro::Task<TransferLink> openTransferLink(BleCentral *central, QString name)
{
    using namespace std::chrono_literals;
    // The two 10 s limits are separate: a slow adapter takes no time from the scan.
    co_await waitForPoweredOn(central, 10s);
    const DiscoveredPhone device = co_await findDevice(central, name, 10s);
    co_await connectWithinLimit(*central, device.peerId);
    const QList<RemoteService> services = co_await discoverServicesWithinLimit(*central, device.peerId);
    const std::optional<RemoteCharacteristic> transfer = findTransferCharacteristic(services);
    if (!transfer) {
        // The connection is already up here, so it is closed before the error leaves.
        co_await central->disconnectPeer(device.peerId);
        throw StateError(QStringLiteral("The device has no transfer characteristic"));
    }
    TransferLink link;
    link.peerId = device.peerId;
    link.transfer = *transfer;
    link.maximumWriteLength = co_await central->maximumWriteLength(device.peerId);
    co_return link;
}

} // namespace corvane::phone
