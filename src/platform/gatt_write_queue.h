#pragma once

#include "platform/ble.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace corvane {

// The writes of connected centrals that wait to be handed to the application,
// one at a time: each central's in its arrival order, with the end of its
// link in its place behind them, and the centrals taking turns, so that one
// far ahead does not hold up the others.
//
// BlueZ acknowledges every write to a write-without-response characteristic
// at once, so a central can write far faster than the application handles
// its writes. The bytes waiting are therefore bounded, per central and in
// total. A central that would pass a bound is cut off: its waiting writes are
// dropped and its later writes refused until its link drops, while the other
// centrals go on. Past the total bound it is the central with the most bytes
// waiting that is cut off, so that several flooding centrals cannot crowd out
// one that keeps to the pace.
class GattWriteQueue final
{
    Q_DISABLE_COPY_MOVE(GattWriteQueue)
public:
    struct Limits
    {
        qint64 bytesPerPeer = 0;
        qint64 bytesInTotal = 0;
    };
    static const Limits kDefaultLimits;

    // What a write costs while it waits: its value and what is kept beside it.
    static qint64 cost(const GattRequest &request);

    explicit GattWriteQueue(Limits limits = kDefaultLimits);
    ~GattWriteQueue();

    struct Admission
    {
        bool queued = false;
        // Centrals cut off by this write (the writer, or past the total bound
        // the centrals with the most bytes waiting), and the ids of their
        // writes that were waiting and are dropped now.
        QStringList cutOff;
        std::vector<quint64> dropped;
    };
    // Queues request, or refuses it: when its central is cut off, or is cut
    // off by it.
    Admission push(GattRequest request);

    // The link to peerId went down: that is handed over behind its waiting
    // writes, and its cut-off ends.
    void dropLink(const QString &peerId);

    struct LinkDrop
    {
        QString peerId;
    };
    using Event = std::variant<GattRequest, LinkDrop>;
    // What to hand over next while no write is in flight: a write, which is
    // in flight from now on, or the end of a link. None while a write is in
    // flight or nothing waits.
    std::optional<Event> takeNext();
    // The write in flight has been answered, and its bytes are free. False
    // when requestId is not the write in flight.
    bool finish(quint64 requestId);

    bool hasWriteInFlight() const { return m_inFlight.has_value(); }
    bool hasWaiting() const { return !m_turns.empty(); }
    bool isCutOff(const QString &peerId) const;
    // Bytes held for writes waiting or in flight.
    qint64 bytesHeld() const { return m_bytesInTotal; }
    qint64 bytesHeld(const QString &peerId) const;

private:
    struct Entry
    {
        Event event;
        qint64 cost = 0;
    };
    struct Peer
    {
        std::deque<Entry> waiting;
        qint64 bytesHeld = 0;
        bool cutOff = false;
    };

    void enqueue(const QString &peerId, Entry entry);
    void cutOff(const QString &peerId, Admission &admission);
    void release(const QString &peerId, qint64 cost);
    // Forgets a central with nothing left here.
    void forgetIfIdle(const QString &peerId);
    // The central with the most bytes held that is not cut off yet.
    std::optional<QString> largestHolder() const;

    Limits m_limits;
    std::unordered_map<QString, Peer> m_peers;
    // Centrals with something waiting, in the order of their turns.
    std::deque<QString> m_turns;
    std::optional<Entry> m_inFlight;
    qint64 m_bytesInTotal = 0;
};

} // namespace corvane
