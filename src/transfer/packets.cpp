/*
 * Builds and reads the packets of a transfer and the JSON record that a header packet carries.
 * When sending, packetSizeFor picks the payload size, slicesOf cuts the data to it and buildPacket
 * puts the type and sequence in front. When receiving, splitPacket separates type from payload,
 * and parseHeaderRecord checks and reads a header payload. The functions share no state, so the
 * caller keeps the sequence count.
 */
#include "transfer/packets.h"

#include "platform/errors.h"
#include "core/compact_json.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvane {

QByteArray buildPacket(PacketType type, const QByteArray &payload, quint32 sequence)
{
    // The buffer starts uninitialized, so the writes below must cover it all: byte 0, bytes 1 to
    // 4, then the payload from offset 5.
    QByteArray packet(kPacketHeaderLength + payload.size(), Qt::Uninitialized);
    packet[0] = static_cast<char>(type);
    qToBigEndian(sequence, packet.data() + 1);
    std::copy(payload.cbegin(), payload.cend(), packet.begin() + kPacketHeaderLength);
    return packet;
}

std::optional<Packet> splitPacket(const QByteArray &write)
{
    if (write.isEmpty())
        return std::nullopt;
    return Packet{static_cast<quint8>(write.at(0)), write.size() > kPacketHeaderLength ? write.mid(kPacketHeaderLength) : QByteArray()};
}

QByteArray headerRecord(const QString &name, qint64 size)
{
    // ordered_json keeps insertion order, which puts "name" before "size" in the output.
    nlohmann::ordered_json record;
    record["name"] = name.toStdString();
    record["size"] = size;
    return compactJson(record);
}

HeaderRecord parseHeaderRecord(const QByteArray &payload)
{
    nlohmann::json json;
    try {
        // nlohmann rejects invalid UTF-8 inside strings; the decoder below
        // also rejects it anywhere else.
        if (QString::fromUtf8(payload).toUtf8() != payload)
            throw StateError(QStringLiteral("header is not valid UTF-8"));
        json = nlohmann::json::parse(payload.constBegin(), payload.constEnd());
    } catch (const nlohmann::json::exception &error) {
        throw StateError(QStringLiteral("header is not JSON: ") + QString::fromUtf8(error.what()));
    }
    if (!json.is_object())
        throw StateError(QStringLiteral("header is not a JSON object"));

    HeaderRecord record;
    if (const auto name = json.find("name"); name != json.end() && !name->is_null()) {
        if (!name->is_string())
            throw StateError(QStringLiteral("header name is not a string"));
        record.name = QString::fromStdString(name->get<std::string>());
    }
    if (const auto size = json.find("size"); size != json.end() && !size->is_null()) {
        if (!size->is_number_integer())
            throw StateError(QStringLiteral("header size is not an integer"));
        // The parser stores non-negative integers as unsigned, so a value above the qint64 maximum
        // is capped there instead of wrapping to a negative one. Negative sizes take the other
        // branch unchanged.
        record.size = size->is_number_unsigned() ? static_cast<qint64>(std::min<quint64>(size->get<quint64>(), std::numeric_limits<qint64>::max()))
                                                 : size->get<qint64>();
    }
    return record;
}

int packetSizeFor(std::optional<int> maximumWriteLength)
{
    // With no known length, 180 - 5 = 175 is capped to 128; a length of 100 gives 95.
    return std::clamp(maximumWriteLength.value_or(180) - kPacketHeaderLength, 20, 128);
}

QList<QByteArray> slicesOf(const QByteArray &chunk, int packetSize)
{
    QList<QByteArray> slices;
    // Rounds up: 300 bytes at 128 reserve (300 + 127) / 128 = 3 slices, of 128, 128 and 44.
    // packetSize must be positive, or this divides by zero.
    slices.reserve((chunk.size() + packetSize - 1) / packetSize);
    for (qsizetype offset = 0; offset < chunk.size(); offset += packetSize)
        slices.append(chunk.mid(offset, packetSize));
    return slices;
}

} // namespace corvane
