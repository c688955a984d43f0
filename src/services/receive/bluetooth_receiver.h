#pragma once

#include "core/transfer_event.h"
#include "platform/ble.h"
#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace corvane {

class ActivityLog;
class Clock;
class ErrorLine;
class FolderFiles;
class IncomingProgress;
class IncomingTransfer;
class InterfaceLanguage;
class ReceivedFiles;
class SaveFolder;

// Receiving over Bluetooth: the packets phones write to the transfer
// characteristic, assembled into one transfer per phone and saved in the
// save folder.
class BluetoothReceiver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluetoothReceiver)
public:
    BluetoothReceiver(SaveFolder &saveFolder, IncomingProgress &incoming, ReceivedFiles &received, FolderFiles &folderFiles,
                      ActivityLog &log, ErrorLine &errorLine, const InterfaceLanguage &language, const Clock &clock,
                      QObject *parent = nullptr);
    ~BluetoothReceiver() override;

    // Takes the writes, dropped links and refused peers of peripheral from
    // now on, and answers its writes.
    void attach(BlePeripheral &peripheral);
    void detach();

    // One write, answered once handled (after the save, for an end packet).
    QCoro::Task<> handleWrite(GattRequest request);
    // The link to peerId went down: its transfer is dropped, and one that
    // was saving is logged and shown on the error line for a while.
    void handleLinkDropped(const QString &peerId);
    // peerId wrote far faster than its writes were handled and is refused:
    // its transfer is dropped, with a log line.
    void handleWritesRefused(const QString &peerId);
    // Drops every transfer under way (receiving stopped).
    void discardTransfers();

Q_SIGNALS:
    // A file that was being saved has ended: saved, failed or dropped.
    void transferFinished(const corvane::TransferEvent &event);

private:
    // A write request, or what befell a peer's writes, in arrival order.
    struct PeripheralEvent
    {
        enum class Kind { Write, LinkDropped, WritesRefused };
        GattRequest request;
        Kind kind = Kind::Write;
    };

    // Write requests, dropped links and refused peers are handled strictly
    // one after another, in arrival order.
    void enqueue(PeripheralEvent event);
    void enqueueWrite(const GattRequest &request);
    void enqueueLinkDropped(const QString &peerId);
    void enqueueWritesRefused(const QString &peerId);
    QCoro::Task<> drainWrites();
    // Opens the save of a new transfer in the save folder, or in the
    // temporary folder when that fails. The caller keeps transfer alive
    // meanwhile and tests its guard afterwards.
    QCoro::Task<> startSave(QString peerId, IncomingTransfer *transfer);
    void finishTransfer(const QString &peerId, const IncomingTransfer &transfer, TransferResult result,
                        std::optional<TransferFailure> failure = std::nullopt, const QString &savedPath = {});

    SaveFolder &m_saveFolder;
    IncomingProgress &m_incoming;
    ReceivedFiles &m_received;
    FolderFiles &m_folderFiles;
    ActivityLog &m_log;
    ErrorLine &m_errorLine;
    const InterfaceLanguage &m_language;
    const Clock &m_clock;
    // Kept after detach(): writes already queued are still answered.
    QPointer<BlePeripheral> m_peripheral;
    QList<QMetaObject::Connection> m_subscriptions;
    QList<PeripheralEvent> m_pendingWrites;
    bool m_drainingWrites = false;
    // One transfer per phone, by peer id.
    std::map<QString, std::unique_ptr<IncomingTransfer>> m_transfers;
    // Counts stops of receiving, so that a transfer being opened across one
    // is dropped too.
    quint64 m_generation = 0;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
