#pragma once

#include "platform/ble.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace corvane {

// The central role's link to a phone's transfer characteristic, with the time
// limits of a send. A limit that passes raises TimeoutError; the operation
// itself is not cancelled.
inline constexpr std::chrono::seconds kConnectLimit{12};
inline constexpr std::chrono::seconds kServiceDiscoveryLimit{8};
inline constexpr std::chrono::seconds kRecordReadLimit{5};

QCoro::Task<> connectWithinLimit(BleCentral &central, QString peerId);
QCoro::Task<QList<RemoteService>> discoverServicesWithinLimit(BleCentral &central, QString peerId);
QCoro::Task<QByteArray> readWithinLimit(BleCentral &central, QString peerId, RemoteCharacteristic characteristic);

// The first characteristic with the transfer UUID inside a service with the
// transfer service's UUID, in the order given; none when there is none.
std::optional<RemoteCharacteristic> findTransferCharacteristic(const QList<RemoteService> &services);

// Data bytes per packet on the link: the longest write with response less the
// packet header, kept within 20..128 (a failed query counts as 180).
QCoro::Task<int> packetSizeOfLink(BleCentral &central, QString peerId);

} // namespace corvane
