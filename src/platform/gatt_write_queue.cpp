#include "platform/gatt_write_queue.h"

#include <algorithm>

namespace corvane {

namespace {

// What a waiting write holds of the heap beside its value, measured with the
// BlueZ backend (a flood of header packets): its entry here, the value's own
// allocation, and what Qt D-Bus still holds of the calls behind it.
constexpr qint64 kBytesHeldBesideTheValue = 256;

const QString &peerOf(const GattWriteQueue::Event &event)
{
    if (const auto *write = std::get_if<GattRequest>(&event))
        return write->peerId;
    return std::get<GattWriteQueue::LinkDrop>(event).peerId;
}

} // namespace

// A phone that keeps to the pace has one write waiting at a time. A whole
// 4 MiB file of 128-byte packets fits in the bound of one central, so that a
// fast phone is not cut off while the receiver is held up (a slow disk, a
// busy machine); a flood holds no more than that, and the other centrals
// take their turns meanwhile.
const GattWriteQueue::Limits GattWriteQueue::kDefaultLimits{16 * 1024 * 1024, 32 * 1024 * 1024};

qint64 GattWriteQueue::cost(const GattRequest &request)
{
    return request.value.size() + kBytesHeldBesideTheValue;
}

GattWriteQueue::GattWriteQueue(Limits limits)
    : m_limits(limits)
{
}

GattWriteQueue::~GattWriteQueue() = default;

bool GattWriteQueue::isCutOff(const QString &peerId) const
{
    const auto peer = m_peers.find(peerId);
    return peer != m_peers.end() && peer->second.cutOff;
}

qint64 GattWriteQueue::bytesHeld(const QString &peerId) const
{
    const auto peer = m_peers.find(peerId);
    return peer == m_peers.end() ? 0 : peer->second.bytesHeld;
}

GattWriteQueue::Admission GattWriteQueue::push(GattRequest request)
{
    Admission admission;
    const QString peerId = request.peerId;
    if (isCutOff(peerId))
        return admission;
    const qint64 bytes = cost(request);
    if (bytesHeld(peerId) + bytes > m_limits.bytesPerPeer) {
        cutOff(peerId, admission);
        return admission;
    }
    while (m_bytesInTotal + bytes > m_limits.bytesInTotal) {
        const QString largest = largestHolder().value_or(peerId);
        cutOff(largest, admission);
        if (largest == peerId)
            return admission;
    }
    Peer &peer = m_peers[peerId];
    peer.bytesHeld += bytes;
    m_bytesInTotal += bytes;
    enqueue(peerId, Entry{std::move(request), bytes});
    admission.queued = true;
    return admission;
}

void GattWriteQueue::dropLink(const QString &peerId)
{
    m_peers[peerId].cutOff = false;
    enqueue(peerId, Entry{LinkDrop{peerId}, 0});
}

void GattWriteQueue::enqueue(const QString &peerId, Entry entry)
{
    Peer &peer = m_peers[peerId];
    if (peer.waiting.empty())
        m_turns.push_back(peerId);
    peer.waiting.push_back(std::move(entry));
}

std::optional<GattWriteQueue::Event> GattWriteQueue::takeNext()
{
    if (m_inFlight || m_turns.empty())
        return std::nullopt;
    const QString peerId = std::move(m_turns.front());
    m_turns.pop_front();
    Peer &peer = m_peers[peerId];
    Entry next = std::move(peer.waiting.front());
    peer.waiting.pop_front();
    if (!peer.waiting.empty())
        m_turns.push_back(peerId);
    if (std::holds_alternative<LinkDrop>(next.event)) {
        forgetIfIdle(peerId);
        return std::move(next.event);
    }
    m_inFlight = std::move(next);
    return m_inFlight->event;
}

bool GattWriteQueue::finish(quint64 requestId)
{
    if (!m_inFlight || std::get<GattRequest>(m_inFlight->event).id != requestId)
        return false;
    const Entry done = std::move(*m_inFlight);
    m_inFlight.reset();
    release(peerOf(done.event), done.cost);
    return true;
}

void GattWriteQueue::cutOff(const QString &peerId, Admission &admission)
{
    Peer &peer = m_peers[peerId];
    peer.cutOff = true;
    admission.cutOff.append(peerId);
    // Its write in flight, if any, is the application's to answer.
    qint64 freed = 0;
    std::erase_if(peer.waiting, [&](const Entry &entry) {
        const auto *write = std::get_if<GattRequest>(&entry.event);
        if (!write)
            return false;
        admission.dropped.push_back(write->id);
        freed += entry.cost;
        return true;
    });
    if (peer.waiting.empty())
        std::erase(m_turns, peerId);
    release(peerId, freed);
}

void GattWriteQueue::release(const QString &peerId, qint64 cost)
{
    m_bytesInTotal -= cost;
    m_peers[peerId].bytesHeld -= cost;
    forgetIfIdle(peerId);
}

void GattWriteQueue::forgetIfIdle(const QString &peerId)
{
    const auto peer = m_peers.find(peerId);
    if (peer != m_peers.end() && peer->second.waiting.empty() && peer->second.bytesHeld == 0 && !peer->second.cutOff)
        m_peers.erase(peer);
}

std::optional<QString> GattWriteQueue::largestHolder() const
{
    std::optional<QString> largest;
    qint64 most = 0;
    for (const auto &[peerId, peer] : m_peers) {
        if (peer.bytesHeld > most && !peer.cutOff) {
            largest = peerId;
            most = peer.bytesHeld;
        }
    }
    return largest;
}

} // namespace corvane
