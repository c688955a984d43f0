#pragma once

#include "core/settings.h"
#include "core/transfer_event.h"
#include "platform/lifetime.h"
#include "platform/platform.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

namespace corvane {

class ActivityLog;
class AutoStart;
class BluetoothReceiver;
class BluetoothRoles;
class ErrorLine;
class FolderChoice;
class FolderFiles;
class HandshakeResponder;
class IncomingProgress;
class InterfaceLanguage;
class PhoneScanner;
class ReceiveSwitch;
class ReceivedFiles;
class SaveFolder;
class Sender;
class TransferEndingLine;
class TransferHistory;
class TransferModeSwitch;
class UploadReceiver;
class WifiInfo;

// The application without its window: owns every service for its whole
// life, wires them together, loads the settings at start and stops what
// runs at shutdown.
class Application final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)
public:
    explicit Application(Platform platform, QObject *parent = nullptr);
    ~Application() override;

    // Loads the settings and, side by side, brings Bluetooth up.
    void start();
    // Stops following Bluetooth, the phone scan, the upload server and the
    // advertising, in that order and without waiting; the log closes.
    void shutdown();
    bool isRunning() const { return m_running; }
    // Forgets the history and, with it, the recent list.
    void clearHistory();

    const Platform &platform() const { return m_platform; }
    Settings &settings() { return m_settings; }
    ActivityLog &log() const { return *m_log; }
    ErrorLine &errorLine() const { return *m_errorLine; }
    InterfaceLanguage &language() const { return *m_language; }
    SaveFolder &saveFolder() const { return *m_saveFolder; }
    FolderFiles &folderFiles() const { return *m_folderFiles; }
    FolderChoice &folderChoice() const { return *m_folderChoice; }
    WifiInfo &wifi() const { return *m_wifi; }
    IncomingProgress &incoming() const { return *m_incoming; }
    ReceivedFiles &receivedFiles() const { return *m_receivedFiles; }
    UploadReceiver &uploads() const { return *m_uploads; }
    TransferModeSwitch &mode() const { return *m_mode; }
    BluetoothRoles &bluetooth() const { return *m_bluetooth; }
    ReceiveSwitch &receiving() const { return *m_receiving; }
    BluetoothReceiver &bluetoothReceiver() const { return *m_bluetoothReceiver; }
    HandshakeResponder &handshake() const { return *m_handshake; }
    PhoneScanner &scanner() const { return *m_scanner; }
    Sender &sender() const { return *m_sender; }
    AutoStart &autoStart() const { return *m_autoStart; }
    TransferHistory &history() const { return *m_history; }
    TransferEndingLine &endingLine() const { return *m_endingLine; }

Q_SIGNALS:
    // The settings have been applied (language, save folder, device name, switch).
    void loaded();
    // Every file that finished travelling, either way, stamped with its time
    // and recorded in the history; and every send run's end. For the desktop.
    void transferFinished(const corvane::TransferEvent &event);
    void sendRunFinished(const corvane::SendRunEnding &ending);

private:
    QCoro::Task<> load();
    QCoro::Task<QString> ensureReceiverDeviceName();
    void startBluetooth();
    void finishTransfer(TransferEvent event);

    Platform m_platform;
    Settings m_settings;
    // In order of construction: each service is built from those above it.
    std::unique_ptr<ActivityLog> m_log;
    std::unique_ptr<ErrorLine> m_errorLine;
    std::unique_ptr<InterfaceLanguage> m_language;
    std::unique_ptr<SaveFolder> m_saveFolder;
    std::unique_ptr<FolderFiles> m_folderFiles;
    std::unique_ptr<FolderChoice> m_folderChoice;
    std::unique_ptr<WifiInfo> m_wifi;
    std::unique_ptr<IncomingProgress> m_incoming;
    std::unique_ptr<ReceivedFiles> m_receivedFiles;
    std::unique_ptr<UploadReceiver> m_uploads;
    std::unique_ptr<TransferModeSwitch> m_mode;
    std::unique_ptr<BluetoothRoles> m_bluetooth;
    std::unique_ptr<ReceiveSwitch> m_receiving;
    std::unique_ptr<BluetoothReceiver> m_bluetoothReceiver;
    std::unique_ptr<HandshakeResponder> m_handshake;
    std::unique_ptr<PhoneScanner> m_scanner;
    std::unique_ptr<Sender> m_sender;
    std::unique_ptr<AutoStart> m_autoStart;
    std::unique_ptr<TransferHistory> m_history;
    std::unique_ptr<TransferEndingLine> m_endingLine;
    bool m_running = false;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
