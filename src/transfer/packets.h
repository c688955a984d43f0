#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

// One write to the transfer characteristic: a type byte, a 32-bit big-endian
// sequence number and the payload. There is no length field: the write's
// length gives it.
enum class PacketType : quint8 { Header = 1, Data = 2, End = 3 };

inline constexpr int kPacketHeaderLength = 5;

QByteArray buildPacket(PacketType type, const QByteArray &payload, quint32 sequence = 0);

struct Packet
{
    quint8 type = 0; // any value; only 1, 2 and 3 carry something
    QByteArray payload;
};

// Type from byte 0, payload from offset 5 (empty for writes of 1 to 5 bytes);
// the sequence bytes are not looked at. None for an empty write.
std::optional<Packet> splitPacket(const QByteArray &write);

// The header record as the sender writes it: {"name":…,"size":…}, compact UTF-8.
QByteArray headerRecord(const QString &name, qint64 size);

struct HeaderRecord
{
    std::optional<QString> name; // missing or null
    std::optional<qint64> size; // missing or null
};

// Reads a header payload: strict UTF-8, a JSON object, "name" a string or null,
// "size" an integer or null. Raises StateError otherwise.
HeaderRecord parseHeaderRecord(const QByteArray &payload);

// Data payload bytes per packet for a maximum write length (none when the
// query failed: 180): length - 5, at least 20, at most 128.
int packetSizeFor(std::optional<int> maximumWriteLength);

// Cuts chunk from its start into consecutive slices of at most packetSize.
QList<QByteArray> slicesOf(const QByteArray &chunk, int packetSize);

} // namespace corvane
