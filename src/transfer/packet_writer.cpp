/*
 * Sends packets to a phone as acknowledged Bluetooth writes and builds a file transfer from them.
 * writeFile() awaits each writePacket() before it goes on, so reading the file keeps pace with the
 * phone. An exception from a hook, a read or a repeated write failure ends the transfer before the
 * end packet.
 */
#include "transfer/packet_writer.h"

#include "platform/async.h"
#include "platform/errors.h"

#include <QFile>

#include <chrono>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds kRetryPause{120};
constexpr qint64 kReadChunk = 64 * 1024;

PlatformError centralGone()
{
    return PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("The Bluetooth role was closed"));
}

} // namespace

PacketWriter::PacketWriter(BleCentral &central, QString peerId, RemoteCharacteristic characteristic)
    : m_central(&central)
    , m_peerId(std::move(peerId))
    , m_characteristic(std::move(characteristic))
{
}

QCoro::Task<> PacketWriter::writePacket(PacketType type, QByteArray payload, quint32 sequence)
{
    const QByteArray packet = buildPacket(type, payload, sequence);
    if (!m_central)
        throw centralGone();
    // C++ forbids co_await inside a catch block, so the handler only sets this flag and the pause
    // and second write follow outside.
    bool retry = false;
    try {
        co_await m_central->writeWithResponse(m_peerId, m_characteristic, packet);
    } catch (const PlatformError &) {
        retry = true;
    }
    if (!retry)
        co_return;
    // The guarded pointer can have turned null while the write was suspended.
    if (!m_central)
        throw centralGone();
    // Raises when the central role goes away meanwhile.
    co_await sleepFor(m_central.data(), kRetryPause);
    co_await m_central->writeWithResponse(m_peerId, m_characteristic, packet);
}

QCoro::Task<> PacketWriter::writeFile(QString path, QString name, qint64 size, int packetSize, FileHooks hooks)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open file: ") + file.errorString(), path);

    hooks.beforePacket();
    co_await writePacket(PacketType::Header, headerRecord(name, size));
    // Runs on across chunks. With a packetSize of 200, a full chunk of 65536 bytes gives 327 whole
    // slices and one of 136, numbered 0 to 327; the next chunk starts at 328.
    quint32 sequence = 0;
    for (;;) {
        const QByteArray chunk = file.read(kReadChunk);
        if (chunk.isEmpty()) {
            // An empty read means either the end of the file or a failure; only error() tells them
            // apart.
            if (file.error() != QFileDevice::NoError)
                throw FileSystemError(QStringLiteral("Cannot read file: ") + file.errorString(), path);
            break;
        }
        // A slice never spans two chunks: the last one of a chunk may be short.
        for (const QByteArray &slice : slicesOf(chunk, packetSize)) {
            hooks.beforePacket();
            co_await writePacket(PacketType::Data, slice, sequence++);
            hooks.sliceWritten(slice.size());
        }
    }
    file.close();
    hooks.beforePacket();
    co_await writePacket(PacketType::End, QByteArray());
}

} // namespace corvane
