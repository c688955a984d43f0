#pragma once

#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "transfer/packets.h"
#include "app/application.h"

#include <QStringList>

namespace corvane::testing {

// Writes one file to the fake peripheral as a phone would: header, data
// packets of at most 128 bytes, end.
inline void sendFile(FakeBlePeripheral &peripheral, const QString &name, const QByteArray &bytes,
                     const QString &peerId = QLatin1String(FakeBlePeripheral::kPhone))
{
    peripheral.write(buildPacket(PacketType::Header, headerRecord(name, bytes.size())), transferId, peerId);
    quint32 sequence = 0;
    for (const QByteArray &slice : slicesOf(bytes, 128))
        peripheral.write(buildPacket(PacketType::Data, slice, sequence++), transferId, peerId);
    peripheral.write(buildPacket(PacketType::End, {}), transferId, peerId);
}

} // namespace corvane::testing
