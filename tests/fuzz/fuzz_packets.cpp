// A write to the transfer characteristic: split into type and payload, the
// header record read from the payload, data cut into packets.

#include "fuzz_support.h"

#include "platform/errors.h"
#include "transfer/packets.h"

#include <QtEndian>

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray write = bytes(data, size);
    const std::optional<Packet> packet = splitPacket(write);
    FUZZ_CHECK(packet.has_value() == !write.isEmpty());
    if (!packet)
        return 0;
    FUZZ_CHECK(packet->type == static_cast<quint8>(write.at(0)));
    FUZZ_CHECK(packet->payload == (write.size() > kPacketHeaderLength ? write.mid(kPacketHeaderLength) : QByteArray()));
    if (write.size() >= kPacketHeaderLength) {
        const quint32 sequence = qFromBigEndian<quint32>(write.constData() + 1);
        FUZZ_CHECK(buildPacket(static_cast<PacketType>(packet->type), packet->payload, sequence) == write);
    }

    // A header the receiver accepts reads back the same once written by a sender.
    try {
        const HeaderRecord record = parseHeaderRecord(packet->payload);
        if (record.name) {
            const QByteArray written = headerRecord(*record.name, record.size.value_or(0));
            const HeaderRecord again = parseHeaderRecord(written);
            FUZZ_CHECK(again.name == record.name);
            FUZZ_CHECK(again.size == record.size.value_or(0));
        }
    } catch (const StateError &) {
        // Not a header record: the receiver reports it.
    }

    // Cutting: consecutive slices of the packet size, the last one shorter.
    const int packetSize = 20 + static_cast<int>(write.at(0) & 0x7f);
    const QList<QByteArray> slices = slicesOf(packet->payload, packetSize);
    FUZZ_CHECK(slices.join() == packet->payload);
    for (qsizetype i = 0; i < slices.size(); ++i) {
        FUZZ_CHECK(!slices[i].isEmpty() && slices[i].size() <= packetSize);
        FUZZ_CHECK(i + 1 == slices.size() || slices[i].size() == packetSize);
    }
    return 0;
}
