#pragma once

#include "platform/ble.h"
#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>

namespace corvane {

class ActivityLog;
class BluetoothRoles;
class Clock;
class ErrorLine;
class FolderFiles;
class IncomingProgress;
class IncomingTransfer;
class ReceivedFiles;
class SaveFolder;
class TransferModeSwitch;
class UploadReceiver;

// Receiving over Bluetooth: the packets phones write to the transfer
// characteristic, assembled into one transfer per phone and saved in the
// save folder, and the handshake record a read of it answers with.
class BluetoothReceiver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluetoothReceiver)
public:
    BluetoothReceiver(BluetoothRoles &roles, SaveFolder &saveFolder, const TransferModeSwitch &mode, UploadReceiver &uploads,
                      IncomingProgress &incoming, ReceivedFiles &received, FolderFiles &folderFiles, ActivityLog &log,
                      ErrorLine &errorLine, const Clock &clock, QObject *parent = nullptr);
    ~BluetoothReceiver() override;

    // Takes the requests and dropped links of peripheral from now on.
    void attach(BlePeripheral &peripheral);
    void detach();

    // One write, answered once handled (after the save, for an end packet).
    QCoro::Task<> handleWrite(GattRequest request);
    // The link to peerId went down: its transfer is dropped.
    void handleLinkDropped(const QString &peerId);
    QCoro::Task<> handleRead(GattRequest request);
    // The record a read of the transfer characteristic gets now.
    nlohmann::ordered_json handshakeRecord() const;
    // Drops every transfer under way (receiving stopped).
    void discardTransfers();

private:
    // A write request, or the end of a peer's link, in arrival order.
    struct PeripheralEvent
    {
        GattRequest request;
        bool linkDropped = false;
    };

    // Write requests and dropped links are handled strictly one after
    // another, in arrival order.
    void enqueueWrite(const GattRequest &request);
    void enqueueLinkDropped(const QString &peerId);
    QCoro::Task<> drainWrites();
    // Opens the save of a new transfer in the save folder, or in the
    // temporary folder when that fails. The caller keeps transfer alive
    // meanwhile and tests its guard afterwards.
    QCoro::Task<> startSave(IncomingTransfer *transfer);

    BluetoothRoles &m_roles;
    SaveFolder &m_saveFolder;
    const TransferModeSwitch &m_mode;
    UploadReceiver &m_uploads;
    IncomingProgress &m_incoming;
    ReceivedFiles &m_received;
    FolderFiles &m_folderFiles;
    ActivityLog &m_log;
    ErrorLine &m_errorLine;
    const Clock &m_clock;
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
