#pragma once

#include "platform/ble.h"
#include "transfer/http/upload_client_limits.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace corvane {

// The time limits of a send to a phone. A limit of the link that passes
// raises TimeoutError; the operation itself is not cancelled. Those of a fast
// upload end the upload.
struct TransferTimeLimits
{
    std::chrono::milliseconds connect{12000};
    std::chrono::milliseconds serviceDiscovery{8000};
    std::chrono::milliseconds recordRead{5000};
    UploadClientLimits upload;
};

// The central role's link to a phone's transfer characteristic.
QCoro::Task<> connectWithinLimit(BleCentral &central, QString peerId, const TransferTimeLimits &limits = {});
QCoro::Task<QList<RemoteService>> discoverServicesWithinLimit(BleCentral &central, QString peerId,
                                                              const TransferTimeLimits &limits = {});
QCoro::Task<QByteArray> readWithinLimit(BleCentral &central, QString peerId, RemoteCharacteristic characteristic,
                                        const TransferTimeLimits &limits = {});

// The first characteristic with the transfer UUID inside a service with the
// transfer service's UUID, in the order given; none when there is none.
std::optional<RemoteCharacteristic> findTransferCharacteristic(const QList<RemoteService> &services);

// Data bytes per packet on the link: the longest write with response less the
// packet header, kept within 20..128 (a failed query counts as 180).
QCoro::Task<int> packetSizeOfLink(BleCentral &central, QString peerId);

} // namespace corvane
