/*
 * Turns the packets a phone writes over Bluetooth into saved files. The peripheral's signals
 * become events in m_pendingWrites, and drainWrites() takes them one at a time, so a packet is
 * handled to the end, waits included, before the next is looked at. handleWrite() opens a transfer
 * at a header, adds data packets to it and saves it at the end packet; m_transfers holds at most
 * one open transfer per peer id. Link drops and refused writes pass through the same queue, while
 * discardTransfers() acts at once.
 */
#include "services/receive/bluetooth_receiver.h"

#include "core/bluetooth_config.h"
#include "core/log_text.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/error_line.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/interface_language.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/received_files.h"
#include "storage/file_names.h"
#include "storage/file_operations.h"
#include "storage/incoming_transfer.h"
#include "transfer/packets.h"

namespace corvane {

BluetoothReceiver::BluetoothReceiver(SaveFolder &saveFolder, IncomingProgress &incoming, ReceivedFiles &received,
                                     FolderFiles &folderFiles, ActivityLog &log, ErrorLine &errorLine,
                                     const InterfaceLanguage &language, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_saveFolder(saveFolder)
    , m_incoming(incoming)
    , m_received(received)
    , m_folderFiles(folderFiles)
    , m_log(log)
    , m_errorLine(errorLine)
    , m_language(language)
    , m_clock(clock)
{
}

BluetoothReceiver::~BluetoothReceiver() = default;

void BluetoothReceiver::attach(BlePeripheral &peripheral)
{
    m_peripheral = &peripheral;
    // Connections add up, so detach() must come before another attach(); otherwise the earlier
    // signals keep feeding the queue.
    m_subscriptions << connect(&peripheral, &BlePeripheral::writeRequested, this, &BluetoothReceiver::enqueueWrite)
                    << connect(&peripheral, &BlePeripheral::linkDropped, this, &BluetoothReceiver::enqueueLinkDropped)
                    << connect(&peripheral, &BlePeripheral::writesRefused, this, &BluetoothReceiver::enqueueWritesRefused);
}

void BluetoothReceiver::detach()
{
    // Only the connections go: events already queued are still handled, and the writes among them
    // answered through m_peripheral.
    for (const QMetaObject::Connection &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
}

void BluetoothReceiver::enqueue(PeripheralEvent event)
{
    // While a drain is running, even one waiting for the disk, the event is only queued and the
    // running loop picks it up. A second loop could handle data before its header was done.
    m_pendingWrites.append(std::move(event));
    if (!m_drainingWrites)
        drainWrites();
}

void BluetoothReceiver::enqueueWrite(const GattRequest &request)
{
    enqueue(PeripheralEvent{request, PeripheralEvent::Kind::Write});
}

void BluetoothReceiver::enqueueLinkDropped(const QString &peerId)
{
    GattRequest request;
    request.peerId = peerId;
    enqueue(PeripheralEvent{request, PeripheralEvent::Kind::LinkDropped});
}

void BluetoothReceiver::enqueueWritesRefused(const QString &peerId)
{
    GattRequest request;
    request.peerId = peerId;
    enqueue(PeripheralEvent{request, PeripheralEvent::Kind::WritesRefused});
}

QCoro::Task<> BluetoothReceiver::drainWrites()
{
    const LifetimeGuard alive = m_lifetime.guard();
    m_drainingWrites = true;
    // The list can grow during the wait below, so each event is taken out first and the condition
    // is tested anew every round.
    while (!m_pendingWrites.isEmpty()) {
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
        // Once the receiver is gone, not even m_drainingWrites may be touched.
        if (!alive)
            co_return;
    }
    m_drainingWrites = false;
}

void BluetoothReceiver::handleLinkDropped(const QString &peerId)
{
    // What the phone wrote before its link went down has been handled; the
    // rest of its file will never come, and what came is not kept.
    auto entry = m_transfers.extract(peerId);
    m_incoming.clearIfShowing(peerId);
    // A peer with no transfer, or with one that is not to be saved, ends without a log line, an
    // error or an event.
    if (!entry || !entry.mapped()->saves())
        return;
    // entry owns the extracted transfer, so this reference holds until the method returns.
    const IncomingTransfer &transfer = *entry.mapped();
    const QString name = transfer.name().value_or(QString::fromLatin1(kFallbackFileName));
    m_log.append(logtext::receiveInterrupted(name, transfer.receivedBytes()));
    m_errorLine.showPassing(m_language.text()(QStringLiteral("receiveInterrupted"), {{QStringLiteral("name"), name}}));
    finishTransfer(peerId, transfer, TransferResult::Failed, TransferFailure{FailureCause::LinkLost, QString()});
}

void BluetoothReceiver::finishTransfer(const QString &peerId, const IncomingTransfer &transfer, TransferResult result,
                                       std::optional<TransferFailure> failure, const QString &savedPath)
{
    TransferEvent event;
    event.direction = TransferDirection::Received;
    event.mode = TransferMode::Standard;
    event.peer = TransferPeer{QString(), peerId};
    // A saved file is reported under its name on disk, an unsaved one under its announced name, or
    // the fallback when no header gave one.
    event.fileName = savedPath.isEmpty() ? transfer.name().value_or(QString::fromLatin1(kFallbackFileName)) : fileNameFromPath(savedPath);
    event.size = transfer.receivedBytes();
    event.result = result;
    event.failure = std::move(failure);
    event.savedPath = savedPath;
    Q_EMIT transferFinished(event);
}

void BluetoothReceiver::handleWritesRefused(const QString &peerId)
{
    // The phone's later writes never arrive: the rest of its file is lost.
    auto entry = m_transfers.extract(peerId);
    // Without an open transfer the log line names the peer instead of a file, and no event is sent
    // below.
    const QString what = !entry ? peerId : entry.mapped()->name().value_or(QString::fromLatin1(kFallbackFileName));
    m_incoming.clearIfShowing(peerId);
    m_log.append(logtext::receiveQueueOverflow(what));
    if (entry && entry.mapped()->saves())
        finishTransfer(peerId, *entry.mapped(), TransferResult::Failed, TransferFailure{FailureCause::WritesRefused, QString()});
}

void BluetoothReceiver::discardTransfers()
{
    // startSave() compares this number across its wait. A transfer whose folder is still being
    // prepared is not in m_transfers yet, so the loop below cannot reach it.
    ++m_generation;
    for (const auto &[peerId, transfer] : m_transfers) {
        // The event takes its name and byte count from the transfer, so it is sent before
        // discard(). The entries themselves stay in the map.
        if (transfer->saves())
            finishTransfer(peerId, *transfer, TransferResult::Cancelled);
        transfer->discard();
    }
}

// Gives the transfer its file in the save folder. The caller owns the transfer and waits for this
// method, so the raw pointer stays valid across the wait below. When no folder can be prepared,
// the error is handed to the transfer and not raised, so handleWrite() carries on and the phone
// still gets its answer.
QCoro::Task<> BluetoothReceiver::startSave(QString peerId, IncomingTransfer *transfer)
{
    if (!transfer->saves())
        co_return;
    const LifetimeGuard alive = m_lifetime.guard();
    const quint64 generation = m_generation;
    std::optional<QString> folder;
    try {
        folder = co_await m_saveFolder.ensure();
    } catch (const std::exception &) {
        if (alive)
            transfer->fail(std::current_exception());
    }
    if (!alive || !folder)
        co_return;
    if (generation != m_generation) {
        // Receiving stopped while the folder was prepared: the file is cut off.
        if (transfer->saves())
            finishTransfer(peerId, *transfer, TransferResult::Cancelled);
        transfer->discard();
        co_return;
    }
    try {
        transfer->open(*folder, m_clock);
    } catch (const FileSystemError &error) {
        try {
            const QString temporary = m_saveFolder.temporaryPath();
            // ensure() prepares the temporary folder only when the wanted one fails, so it may not
            // exist at this point.
            createDirectories(temporary);
            m_log.append(logtext::saveFallsBackToTemporary(error.text()));
            transfer->open(temporary, m_clock, true);
        } catch (const std::exception &) {
            transfer->fail(std::current_exception());
        }
    }
}

QCoro::Task<> BluetoothReceiver::handleWrite(GattRequest request)
{
    // Read once, so the answer at the end goes through this peripheral even if attach() sets
    // another during the waits. With none attached, the write is dropped unanswered.
    BlePeripheral *peripheral = m_peripheral;
    if (!peripheral)
        co_return;

    const LifetimeGuard alive = m_lifetime.guard();
    const QString peerId = request.peerId;
    // A write to another characteristic, or one that does not split into a packet, matches no
    // branch below and is only answered.
    const std::optional<Packet> packet = request.characteristic == transferId ? splitPacket(request.value) : std::nullopt;
    if (packet && packet->type == static_cast<quint8>(PacketType::Header)) {
        std::optional<HeaderRecord> header;
        try {
            header = parseHeaderRecord(packet->payload);
        } catch (const std::exception &error) {
            // An unreadable header changes nothing; the phone still gets its answer.
            m_log.append(logtext::receiveHeaderUnreadable(errorText(error)));
        }
        if (header) {
            const QString name = header->name.value_or(QString::fromLatin1(kFallbackFileName));
            auto transfer = std::make_unique<IncomingTransfer>(name, header->size.value_or(0));
            // A new header drops the file this phone had open, without a log line.
            m_transfers.erase(peerId);
            m_incoming.showBluetooth(peerId, *transfer);
            if (transfer->skipped())
                m_log.append(logtext::metadataFileSkipped(name));
            else
                m_log.append(logtext::receiveStarted(name, transfer->announcedSize()));
            // The transfer enters the map only after this wait. The phone's data cannot overtake
            // it, because drainWrites() is itself waiting for this method.
            co_await startSave(peerId, transfer.get());
            if (!alive)
                co_return;
            m_transfers[peerId] = std::move(transfer);
        }
    } else if (packet && packet->type == static_cast<quint8>(PacketType::Data)) {
        auto found = m_transfers.find(peerId);
        if (found == m_transfers.end()) {
            // Data without a header is kept all the same, as "received.bin".
            auto transfer = std::make_unique<IncomingTransfer>(std::nullopt, 0);
            co_await startSave(peerId, transfer.get());
            if (!alive)
                co_return;
            // The iterator found before the wait was the end, so it is replaced by the place of
            // the new entry.
            found = m_transfers.insert_or_assign(peerId, std::move(transfer)).first;
        }
        IncomingTransfer &transfer = *found->second;
        transfer.append(packet->payload);
        if (transfer.saves())
            m_incoming.showBluetooth(peerId, transfer);
    } else if (packet && packet->type == static_cast<quint8>(PacketType::End)) {
        auto entry = m_transfers.extract(peerId);
        // Taken out of the map before the save, so discardTransfers() no longer reaches a file
        // that is being finished.
        std::unique_ptr<IncomingTransfer> transfer = entry ? std::move(entry.mapped()) : nullptr;
        if (!transfer) {
            // An end packet alone saves an empty "received.bin".
            transfer = std::make_unique<IncomingTransfer>(std::nullopt, 0);
            co_await startSave(peerId, transfer.get());
            if (!alive)
                co_return;
        }
        // There is nothing to write, but a header puts even a skipped file on the progress
        // display, so that is cleared.
        if (!transfer->saves()) {
            m_incoming.clear();
        } else {
            // Filled in the handler and used after it: the exception can arrive when the receiver
            // is already gone, so its members wait for the alive check.
            std::optional<QString> failure;
            std::optional<QString> cause;
            try {
                // The flush to disk waits off the event loop; the phone's answer waits for it.
                const SavedFile saved = co_await transfer->finish();
                if (!alive)
                    co_return;
                m_incoming.finish();
                m_received.add(ReceivedFile{fileNameFromPath(saved.path), saved.size, saved.path});
                finishTransfer(peerId, *transfer, TransferResult::Done, std::nullopt, saved.path);
                co_await m_folderFiles.add(saved.path);
                if (!alive)
                    co_return;
                m_log.append(logtext::receiveFinished(fileNameFromPath(saved.path)));
            } catch (const std::exception &error) {
                cause = errorText(error);
                failure = logtext::fileSaveFailed(*cause);
            }
            if (!alive)
                co_return;
            if (failure) {
                m_incoming.clear();
                m_errorLine.show(*failure);
                m_log.append(*failure);
                finishTransfer(peerId, *transfer, TransferResult::Failed, TransferFailure{FailureCause::SaveFailed, *cause});
            }
        }
    }

    try {
        // No member is used after this wait, so it needs no alive check.
        co_await peripheral->respondToWrite(request.id);
    } catch (const std::exception &) {
        // The phone has gone; there is nobody left to answer.
    }
}

} // namespace corvane
