#pragma once

#include "platform/ble.h"
#include "transfer/packets.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

namespace corvane {

// Writes transfer packets to one phone's transfer characteristic, strictly
// one at a time, each with response: the next packet is built only once the
// phone has acknowledged the previous one.
class PacketWriter final
{
public:
    PacketWriter(BleCentral &central, QString peerId, RemoteCharacteristic characteristic);

    // One packet. A write that fails with a platform error is tried once more
    // after 120 ms; a second failure, or any other error, is raised. Raises
    // PlatformError when the central role goes away meanwhile.
    QCoro::Task<> writePacket(PacketType type, QByteArray payload, quint32 sequence = 0);

    struct FileHooks
    {
        // Called before every packet; throws to end the file there (no end
        // packet follows).
        std::function<void()> beforePacket;
        // Called with each data slice's length once its write was acknowledged.
        std::function<void(qint64)> sliceWritten;
    };

    // One file as a header (name and size), data packets of at most
    // packetSize bytes cut from the file as it is read, and an end packet.
    // A read error raises FileSystemError.
    QCoro::Task<> writeFile(QString path, QString name, qint64 size, int packetSize, FileHooks hooks);

private:
    QPointer<BleCentral> m_central;
    QString m_peerId;
    RemoteCharacteristic m_characteristic;
};

} // namespace corvane
