#pragma once

#include "models/discovered_phone.h"
#include "models/received_file.h"
#include "pages/receiver_home_page/app_text.h"
#include "platform/ble.h"
#include "platform/lifetime.h"
#include "platform/platform.h"
#include "transfer/ble_link.h"
#include "transfer/handshake_record.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace corvane {

class IncomingTransfer;
class NetworkInfo;
class PhoneSheetHost;
class PreferencesStore;
class UploadServer;
class UploadRequest;

// The state of the one page: owns every piece of run-time state, and every
// operation of every subsystem is one of its methods. Widgets observe it
// through changed() and draw its fields.
//
// The class is internal to the application: its fields and methods are public
// so that the widgets and the tests can reach them.
//
// It may be deleted while operations of its own are suspended (a timer, a
// platform call, a D-Bus reply, an HTTP body): every coroutine takes guard()
// before its first wait and tests it after every wait, before it touches the
// object again.
class ReceiverHomePageState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiverHomePageState)

public:
    explicit ReceiverHomePageState(Platform platform, QObject *parent = nullptr);
    ~ReceiverHomePageState() override;

    // --- Fields, in declaration order -------------------------------------
    std::unique_ptr<BleCentral> centralManager;
    std::unique_ptr<BlePeripheral> peripheralManager;
    QMetaObject::Connection centralStateSubscription;
    QMetaObject::Connection peripheralStateSubscription;
    QMetaObject::Connection readRequestSubscription;
    QMetaObject::Connection writeRequestSubscription;
    QMetaObject::Connection discoveredSubscription;
    QPointer<UploadServer> wifiServer;
    std::optional<QUrl> wifiUploadUri;
    std::optional<QString> wifiToken;
    qint64 incomingReceivedBytes = 0; // of the transfer shown
    QList<ReceivedFile> receivedFiles;
    QStringList logLines;
    QList<DiscoveredPhone> discoveredPhones;
    QStringList folderFiles; // absolute paths, in list order
    QStringList selectedFilePaths; // a set in insertion order
    std::optional<DiscoveredPhone> selectedPhone;
    std::function<void()> sheetRefresh;
    std::optional<QString> saveFolderPath;
    // saveFolderPath is the temporary folder, standing in for the wanted
    // folder that cannot be used right now.
    bool saveFolderIsTemporary = false;
    std::optional<QString> incomingFileName;
    QString incomingTransport;
    std::optional<QString> statusErrorText;
    QString bluetoothStatusText = QStringLiteral("확인 중");
    AdapterState bluetoothState = AdapterState::Unknown;
    QString transferMode = QStringLiteral("standard");
    QString languageCode = QStringLiteral("ko");
    qint64 incomingTotalBytes = 0;
    qint64 sendTotalBytes = 0;
    qint64 sendSentBytes = 0;
    double receiveProgress = 0.0;
    double sendProgressValue = 0.0;
    bool skipIncoming = false;
    bool autoStartEnabled = false;
    bool isScanningPhones = false;
    bool isSending = false;
    bool isReceiving = false;
    bool isStartingReceive = false;
    bool isAutoStartingReceive = false;
    QString receiverDeviceName = QStringLiteral("Bluetoothro");
    NetworkInfo *networkInfo = nullptr;
    std::optional<QString> currentWifiName;
    bool isRefreshingWifi = false;

    // --- Lifecycle (shell) -------------------------------------------------
    void initState();
    void dispose();
    bool mounted() const { return m_mounted; }
    LifetimeGuard guard() const { return m_lifetime.guard(); }
    const Platform &platform() const { return m_platform; }

    // Runs the assignments at once and schedules one coalesced rebuild.
    template<typename Assign>
    void setState(Assign &&assign)
    {
        assign();
        scheduleRebuild();
    }
    void scheduleRebuild();
    // Rebuilds delivered so far (each one a changed() signal).
    quint64 rebuildCount() const { return m_rebuildCount; }

    AppText t() const { return AppText(languageCode); }

    QCoro::Task<> load();
    QCoro::Task<QString> ensureReceiverDeviceName(PreferencesStore *store);

    // --- Activity log ------------------------------------------------------
    static constexpr int kLogCap = 80;
    void log(const QString &message);

    // --- Languages ---------------------------------------------------------
    QCoro::Task<> setLanguage(QString code);

    // --- Bluetooth receiving -------------------------------------------------
    void initBluetooth();
    void updateBluetoothStatus(AdapterState state);
    void refreshBluetoothStatus();
    QCoro::Task<> openBluetoothSettings();
    QCoro::Task<> startReceivingAutomatically();
    QCoro::Task<> startReceiving();
    QCoro::Task<> stopReceiving();
    QCoro::Task<> handleWrite(GattRequest request);
    // The link to peerId went down: its transfer is dropped.
    void handleLinkDropped(const QString &peerId);
    // peerId wrote far faster than its writes were handled and is refused:
    // its transfer is dropped, with a log line.
    void handleWritesRefused(const QString &peerId);
    QCoro::Task<> handleRead(GattRequest request);

    // --- Sending to a phone ----------------------------------------------------
    QCoro::Task<> startPhoneScan();
    QCoro::Task<> stopPhoneScan();
    // A phone found by a scan: listed once, by its first advertisement.
    void handleDiscovered(const DiscoveredPhone &phone);
    QString deviceLabel(const DiscoveredPhone &phone) const;
    QCoro::Task<> sendFolderToDevice(DiscoveredPhone phone);
    QCoro::Task<qint64> totalFileBytes(QStringList files);
    void updateSendProgress(qint64 bytes);
    void completeSendProgressIfFinished();
    QCoro::Task<> sendSingleFile(RemoteCharacteristic characteristic, QString file, int packetSize, QString peerId);
    QCoro::Task<std::optional<WifiHttpTarget>> readWifiHttpTarget(QString peerId, RemoteCharacteristic characteristic);
    QCoro::Task<> sendFileOverWifiHttp(QString file, WifiHttpTarget target);
    QCoro::Task<bool> trySendFileOverWifiHttp(QString file, WifiHttpTarget target);
    QCoro::Task<> openSendDeviceSheet();
    // Ends the running send after the packet or block in flight.
    void cancelSend();
    bool isSendCancelled() const { return m_sendCancelled; }
    // The page that shows the phone sheet; none in a page without screen.
    void setPhoneSheetHost(PhoneSheetHost *host) { m_phoneSheetHost = host; }
    // The time limits of a send; tests shorten them.
    TransferTimeLimits sendLimits;

    // --- Transfer progress ---------------------------------------------------
    double transferProgressValue() const;
    QString transferProgressStatus() const;
    QString transferProgressLabel() const;
    QString receiveProgressLabel() const;
    QString sendProgressLabel() const;
    bool transferProgressActive() const;
    // The receive tab's error line: statusErrorText, else a note while files
    // go to the temporary folder; none when all is well.
    std::optional<QString> receiveErrorLine() const;
    // Shows text as the error line for passingErrorDuration; an error set
    // meanwhile stays.
    void showPassingError(const QString &text);
    std::chrono::milliseconds passingErrorDuration{15000};

    // --- Fast Wi-Fi receiving -------------------------------------------------
    QCoro::Task<> setTransferMode(QString mode);
    QCoro::Task<> refreshCurrentWifiInfo();
    std::optional<QHostAddress> localWifiAddress() const;
    QCoro::Task<> ensureWifiReceiveServer();
    QCoro::Task<> stopWifiReceiveServer();
    QCoro::Task<> serveWifiUploads(QPointer<UploadServer> server);
    QCoro::Task<> handleWifiUpload(std::shared_ptr<UploadRequest> request);
    // The handshake record for a read of the transfer characteristic.
    nlohmann::ordered_json wifiHttpHandshakePayload() const;

    // --- Save folder ---------------------------------------------------------
    QString defaultSaveFolderPath() const;
    QString temporarySaveFolderPath() const;
    void verifyFolderWritable(const QString &folder) const;
    QCoro::Task<QString> prepareSaveFolder(QString folder);
    QCoro::Task<QString> ensureSaveFolder();
    QCoro::Task<> pickSaveFolder();

    // --- Folder file list and selection ----------------------------------------
    QCoro::Task<> refreshFolderFiles();
    void toggleFileSelection(const QString &path, bool selected);
    void selectAllFiles();
    void clearFileSelection();

    // --- Start at login ------------------------------------------------------
    enum class AutoStartMechanism { MacLaunchAgent, XdgAutostartEntry };
    static AutoStartMechanism nativeAutoStartMechanism();
    // The system's own mechanism by default; tests set it to drive either one
    // on any system.
    AutoStartMechanism autoStartMechanism = nativeAutoStartMechanism();
    QCoro::Task<> setAutoStart(bool enabled);
    QCoro::Task<> applyAutoStart(bool enabled);
    QCoro::Task<> applyMacAutoStart(bool enabled);
    QCoro::Task<> applyMacLaunchAgentAutoStart(bool enabled);
    QCoro::Task<> applyMacLoginItemAutoStart(bool enabled);
    QCoro::Task<> applyXdgAutoStart(bool enabled);

Q_SIGNALS:
    // One per coalesced rebuild: widgets update from the fields.
    void changed();
    void sendCancelRequested();
    // A file has been saved and put at the front of the recent list (either transport).
    void fileReceived(const corvane::ReceivedFile &file);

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
    // Opens the save of a new Bluetooth transfer in the save folder, or in
    // the temporary folder when that fails. The caller keeps transfer alive
    // meanwhile and tests its guard afterwards.
    QCoro::Task<> startIncomingSave(IncomingTransfer *transfer);
    void showIncoming(const QString &peerId, const IncomingTransfer &transfer);
    void showUpload(quint64 upload, const QString &name, qint64 total, qint64 received);
    void resetIncoming();
    // Drops every Bluetooth transfer under way (a stop of receiving).
    void discardIncomingTransfers();
    // Writes a setting; a store that cannot write is logged and stops nothing.
    QCoro::Task<> storeSetting(QString key, QString value);

    Platform m_platform;
    bool m_mounted = false;
    // Raises CancelledError once the running send was cancelled.
    void throwIfSendCancelled() const;

    QMetaObject::Connection m_linkDroppedSubscription;
    QMetaObject::Connection m_writesRefusedSubscription;
    QList<PeripheralEvent> m_pendingWrites;
    bool m_drainingWrites = false;
    bool m_sendCancelled = false;
    PhoneSheetHost *m_phoneSheetHost = nullptr;
    // One transfer per phone, by peer id.
    std::map<QString, std::unique_ptr<IncomingTransfer>> m_incomingTransfers;
    // The phone whose transfer the incoming fields show; none for an upload.
    std::optional<QString> m_shownPeerId;
    // Counts stops of receiving, so that a transfer being opened across one
    // is dropped too.
    quint64 m_incomingGeneration = 0;
    // The folder the user wants: stored, default or chosen. saveFolderPath
    // differs from it only while the temporary folder stands in.
    std::optional<QString> m_wantedSaveFolder;
    // The upload the incoming fields show, by its number; none for a Bluetooth transfer.
    std::optional<quint64> m_shownUpload;
    quint64 m_uploadCount = 0;
    QTimer m_passingErrorTimer;
    std::optional<QString> m_passingError;
    QTimer m_rebuildTimer;
    QElapsedTimer m_sinceLastRebuild;
    quint64 m_rebuildCount = 0;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
