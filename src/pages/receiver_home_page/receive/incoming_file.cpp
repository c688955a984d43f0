/*
 * Turns Bluetooth writes into saved files. Writes, dropped links and refused writes go through one
 * queue, and drainWrites handles them strictly in arrival order. m_incomingTransfers holds at most
 * one open transfer per phone: a header packet creates it, data packets append to it, and an end
 * packet takes it out and finishes it. The progress block is separate state, and m_shownPeerId
 * says whose Bluetooth file it shows. Stopping raises m_incomingGeneration, so a save still
 * waiting for its folder can tell that it is out of date.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "core/bluetooth_config.h"
#include "pages/receiver_home_page/folder/file_names.h"
#include "pages/receiver_home_page/folder/file_operations.h"
#include "pages/receiver_home_page/receive/incoming_transfer.h"
#include "transfer/packets.h"
#include "platform/errors.h"
#include "utils/file_size_formatter.h"

namespace corvane {

void ReceiverHomePageState::enqueue(PeripheralEvent event)
{
    m_pendingWrites.append(std::move(event));
    // One loop at a time: an event queued while handleWrite is suspended is picked up by the loop
    // already running. A second loop could handle a data packet before its header's transfer is in
    // the map.
    if (!m_drainingWrites)
        drainWrites();
}

void ReceiverHomePageState::enqueueWrite(const GattRequest &request)
{
    enqueue(PeripheralEvent{request, PeripheralEvent::Kind::Write});
}

void ReceiverHomePageState::enqueueLinkDropped(const QString &peerId)
{
    // Only the peer id is filled in, and drainWrites reads nothing else for this kind of event.
    GattRequest request;
    request.peerId = peerId;
    enqueue(PeripheralEvent{request, PeripheralEvent::Kind::LinkDropped});
}

void ReceiverHomePageState::enqueueWritesRefused(const QString &peerId)
{
    GattRequest request;
    request.peerId = peerId;
    enqueue(PeripheralEvent{request, PeripheralEvent::Kind::WritesRefused});
}

QCoro::Task<> ReceiverHomePageState::drainWrites()
{
    const LifetimeGuard alive = guard();
    m_drainingWrites = true;
    while (!m_pendingWrites.isEmpty()) {
        // Taken off the list before it is handled, because more events may be appended while
        // handleWrite is suspended.
        const PeripheralEvent event = m_pendingWrites.takeFirst();
        if (event.kind == PeripheralEvent::Kind::LinkDropped) {
            handleLinkDropped(event.request.peerId);
            continue;
        }
        if (event.kind == PeripheralEvent::Kind::WritesRefused) {
            handleWritesRefused(event.request.peerId);
            continue;
        }
        co_await handleWrite(event.request);
        if (!alive)
            co_return;
    }
    // Nothing suspends between the last isEmpty() test and this reset, so no event can slip in
    // between and be left without a loop.
    m_drainingWrites = false;
}

// Claims the progress block for this phone and lets go of any upload shown there. It runs again
// for data packets, so with two phones sending, the block follows whichever wrote last.
void ReceiverHomePageState::showIncoming(const QString &peerId, const IncomingTransfer &transfer)
{
    m_shownPeerId = peerId;
    m_shownUpload.reset();
    setState([&] {
        incomingFileName = transfer.name();
        incomingTransport = QStringLiteral("standard");
        incomingTotalBytes = transfer.announcedSize();
        incomingReceivedBytes = transfer.receivedBytes();
        skipIncoming = transfer.skipped();
        receiveProgress = transfer.progress();
    });
}

// Clears the display only; the transfers in m_incomingTransfers are left as they are.
void ReceiverHomePageState::resetIncoming()
{
    m_shownPeerId.reset();
    m_shownUpload.reset();
    setState([&] {
        incomingReceivedBytes = 0;
        incomingFileName = std::nullopt;
        incomingTransport.clear();
        incomingTotalBytes = 0;
        skipIncoming = false;
        receiveProgress = 0;
    });
}

void ReceiverHomePageState::handleLinkDropped(const QString &peerId)
{
    // What the phone wrote before its link went down has been handled; the
    // rest of its file will never come, and what came is not kept.
    auto entry = m_incomingTransfers.extract(peerId);
    if (!mounted())
        return;
    // Another phone's file may be on show, and that one must stay.
    if (m_shownPeerId == peerId)
        resetIncoming();
    // The handle is empty if the phone had no file open. A file that was not being saved ends
    // without a log line or an error.
    if (!entry || !entry.mapped()->saves())
        return;
    // The extracted node owns the transfer, so this reference holds until the function returns and
    // the node is destroyed.
    const IncomingTransfer &transfer = *entry.mapped();
    const QString name = transfer.name().value_or(QString::fromLatin1(kFallbackFileName));
    log(QStringLiteral("수신 중단: ") + name + QStringLiteral(" (") + formatBytes(transfer.receivedBytes())
        + QStringLiteral(" 받음, 연결이 끊겨 폐기)"));
    showPassingError(t()(QStringLiteral("receiveInterrupted"), {{QStringLiteral("name"), name}}));
}

void ReceiverHomePageState::handleWritesRefused(const QString &peerId)
{
    // The phone's later writes never arrive: the rest of its file is lost.
    const auto found = m_incomingTransfers.find(peerId);
    // Copied before the erase below, which invalidates the iterator. With no open transfer, the
    // log names the phone by its id.
    const QString what = found == m_incomingTransfers.end()
                             ? peerId
                             : found->second->name().value_or(QString::fromLatin1(kFallbackFileName));
    m_incomingTransfers.erase(peerId);
    if (m_shownPeerId == peerId && mounted())
        resetIncoming();
    log(QStringLiteral("수신 대기열 초과로 전송 중단: ") + what);
}

void ReceiverHomePageState::discardIncomingTransfers()
{
    // Reaches the transfer that the loop below cannot: one waiting in startIncomingSave is not in
    // the map yet. The entries discarded below do stay in the map, so a late data packet finds its
    // old entry instead of starting a new "received.bin".
    ++m_incomingGeneration;
    for (const auto &[peerId, transfer] : m_incomingTransfers)
        transfer->discard();
    // Whatever the block shows, Bluetooth or upload, has ended with receiving.
    if (incomingFileName && mounted())
        resetIncoming();
}

// Opens the target file for a transfer that the caller keeps alive across the wait. Folder errors
// are handed to the transfer through fail() rather than thrown, so handleWrite carries on and
// still answers the phone.
QCoro::Task<> ReceiverHomePageState::startIncomingSave(IncomingTransfer *transfer)
{
    if (!transfer->saves())
        co_return;
    const LifetimeGuard alive = guard();
    const quint64 generation = m_incomingGeneration;
    std::optional<QString> folder;
    try {
        folder = co_await ensureSaveFolder();
    } catch (const std::exception &) {
        if (alive)
            transfer->fail(std::current_exception());
    }
    if (!alive || !folder)
        co_return;
    // For example, a save that began at generation 3 finds 4 here if discardIncomingTransfers ran
    // during the wait, and must not open a file any more.
    if (generation != m_incomingGeneration) {
        transfer->discard(); // receiving stopped meanwhile
        co_return;
    }
    try {
        transfer->open(*folder, *m_platform.clock);
    } catch (const FileSystemError &error) {
        // A file system error in the chosen folder gets one more try in the temporary folder. If
        // that fails too, the transfer is given the second error.
        try {
            const QString temporary = temporarySaveFolderPath();
            createDirectories(temporary);
            log(QStringLiteral("저장 실패, 임시 폴더에 저장합니다: ") + error.text());
            transfer->open(temporary, *m_platform.clock, true);
        } catch (const std::exception &) {
            transfer->fail(std::current_exception());
        }
    }
}

QCoro::Task<> ReceiverHomePageState::handleWrite(GattRequest request)
{
    if (!peripheralManager)
        co_return;

    const LifetimeGuard alive = guard();
    const QString peerId = request.peerId;
    // A write to another characteristic, or a value that does not split, gives no packet. It skips
    // every branch and is simply answered at the end.
    const std::optional<Packet> packet = request.characteristic == transferId ? splitPacket(request.value) : std::nullopt;
    if (packet && packet->type == static_cast<quint8>(PacketType::Header)) {
        std::optional<HeaderRecord> header;
        try {
            header = parseHeaderRecord(packet->payload);
        } catch (const std::exception &error) {
            // An unreadable header changes nothing; the phone still gets its answer.
            log(QStringLiteral("수신 헤더 읽기 실패: ") + errorText(error));
        }
        if (header) {
            const QString name = header->name.value_or(QString::fromLatin1(kFallbackFileName));
            auto transfer = std::make_unique<IncomingTransfer>(name, header->size.value_or(0));
            // A new header drops the file this phone had open, without a log line.
            m_incomingTransfers.erase(peerId);
            showIncoming(peerId, *transfer);
            if (transfer->skipped())
                log(QStringLiteral("시스템 메타데이터 파일 건너뜀: ") + name);
            else
                log(QStringLiteral("수신 시작: ") + name + QStringLiteral(" (") + formatBytes(transfer->announcedSize()) + QLatin1Char(')'));
            // The transfer enters the map only after this wait. Data packets and a link drop that
            // arrive meanwhile stay queued, so they find it there afterwards.
            co_await startIncomingSave(transfer.get());
            if (!alive)
                co_return;
            m_incomingTransfers[peerId] = std::move(transfer);
        }
    } else if (packet && packet->type == static_cast<quint8>(PacketType::Data)) {
        auto found = m_incomingTransfers.find(peerId);
        if (found == m_incomingTransfers.end()) {
            // Data without a header is kept all the same, as "received.bin".
            auto transfer = std::make_unique<IncomingTransfer>(std::nullopt, 0);
            co_await startIncomingSave(transfer.get());
            if (!alive)
                co_return;
            // Keeps the iterator valid for both paths, whether the transfer was found or has just
            // been made.
            found = m_incomingTransfers.insert_or_assign(peerId, std::move(transfer)).first;
        }
        IncomingTransfer &transfer = *found->second;
        transfer.append(packet->payload);
        if (transfer.saves())
            showIncoming(peerId, transfer);
    } else if (packet && packet->type == static_cast<quint8>(PacketType::End)) {
        // Taken out of the map first, so the transfer is gone whether finish() succeeds or throws.
        auto entry = m_incomingTransfers.extract(peerId);
        std::unique_ptr<IncomingTransfer> transfer = entry ? std::move(entry.mapped()) : nullptr;
        if (!transfer) {
            // An end packet alone saves an empty "received.bin".
            transfer = std::make_unique<IncomingTransfer>(std::nullopt, 0);
            co_await startIncomingSave(transfer.get());
            if (!alive)
                co_return;
        }
        if (!transfer->saves()) {
            resetIncoming();
        } else {
            std::optional<QString> failure;
            try {
                const SavedFile saved = transfer->finish();
                const ReceivedFile file{fileNameFromPath(saved.path), saved.size, saved.path};
                // The bar is left full at 1, where resetIncoming would put it back to 0.
                // Prepending keeps the newest file first, the order ReceiveTab relies on for its
                // recent rows.
                setState([&] {
                    receiveProgress = 1;
                    receivedFiles.prepend(file);
                    incomingFileName = std::nullopt;
                    incomingTransport.clear();
                    incomingTotalBytes = 0;
                    skipIncoming = false;
                });
                m_shownPeerId.reset();
                Q_EMIT fileReceived(file);
                co_await refreshFolderFiles();
                if (!alive)
                    co_return;
                log(QStringLiteral("수신 완료: ") + file.name);
            } catch (const std::exception &error) {
                failure = QStringLiteral("파일 저장 실패: ") + errorText(error);
            }
            if (!alive)
                co_return;
            if (failure) {
                resetIncoming();
                setState([&] { statusErrorText = failure; });
                log(*failure);
            }
        }
    }

    // Answered last, once the packet has been dealt with. An exception escaping from here would
    // end drainWrites with m_drainingWrites still set, and no later event would start a new loop.
    try {
        co_await peripheralManager->respondToWrite(request.id);
    } catch (const std::exception &) {
        // The phone has gone; there is nobody left to answer.
    }
}

} // namespace corvane
