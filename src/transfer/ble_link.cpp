/*
 * Puts time limits on the calls that connect to a phone, discover its services and read from it,
 * and finds the characteristic and packet size a transfer uses. The three limited calls are plain
 * functions that return withTimeout's task, so limits is read during the call, not when the task
 * is awaited. packetSizeOfLink() is a coroutine, so central must outlive it.
 */
#include "transfer/ble_link.h"

#include "core/bluetooth_config.h"
#include "platform/async.h"
#include "transfer/packets.h"

namespace corvane {

QCoro::Task<> connectWithinLimit(BleCentral &central, QString peerId, const TransferTimeLimits &limits)
{
    return withTimeout(central.connectToPeer(peerId), limits.connect, QStringLiteral("connect"));
}

QCoro::Task<QList<RemoteService>> discoverServicesWithinLimit(BleCentral &central, QString peerId,
                                                              const TransferTimeLimits &limits)
{
    return withTimeout(central.discoverServices(peerId), limits.serviceDiscovery, QStringLiteral("service discovery"));
}

QCoro::Task<QByteArray> readWithinLimit(BleCentral &central, QString peerId, RemoteCharacteristic characteristic,
                                        const TransferTimeLimits &limits)
{
    return withTimeout(central.read(peerId, characteristic), limits.recordRead, QStringLiteral("read"));
}

std::optional<RemoteCharacteristic> findTransferCharacteristic(const QList<RemoteService> &services)
{
    for (const RemoteService &service : services) {
        if (service.uuid != serviceId)
            continue;
        // A matching service without the characteristic does not end the search: a later service
        // with the same UUID is still looked at.
        for (const RemoteCharacteristic &characteristic : service.characteristics) {
            if (characteristic.uuid == transferId)
                return characteristic;
        }
    }
    return std::nullopt;
}

QCoro::Task<int> packetSizeOfLink(BleCentral &central, QString peerId)
{
    std::optional<int> length;
    try {
        // On an exception length stays empty, which packetSizeFor() takes as the sign to use its
        // default.
        length = co_await central.maximumWriteLength(peerId);
    } catch (const std::exception &) {
        // The query never fails a send: the default length stands in.
    }
    co_return packetSizeFor(length);
}

} // namespace corvane
