/*
 * Builds every service from one Platform, joins them by signals, and runs their start and stop.
 * start() reads the settings in a coroutine while Bluetooth comes up beside it, so stored values
 * may be applied after receiving was first asked to start. Finished transfers from Bluetooth,
 * uploads and sending meet in one handler, which stamps, records and republishes them. shutdown()
 * clears m_running and lets go of the Bluetooth roles before it stops them.
 */
#include "app/application.h"

#include "core/log_text.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/random.h"
#include "services/activity_log.h"
#include "services/autostart/auto_start.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/error_line.h"
#include "services/folder/folder_choice.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/history/transfer_ending_line.h"
#include "services/history/transfer_history.h"
#include "services/interface_language.h"
#include "services/receive/bluetooth_receiver.h"
#include "services/receive/handshake_responder.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/receive/received_files.h"
#include "services/receive/upload_receiver.h"
#include "services/send/phone_scanner.h"
#include "services/send/sender.h"
#include "services/stored_setting.h"
#include "services/transfer_mode_switch.h"
#include "services/wifi/wifi_info.h"

namespace corvane {

namespace {

const QString kDeviceNamePrefix = QStringLiteral("Corvane Receiver-");
// As many as the recent list shows.
constexpr qsizetype kRestoredRecentFiles = 5;

} // namespace

// The initialisers read m_platform, since the parameter has been moved from by then. Scanner and
// sender need each other: the scanner gets a callback that looks m_sender up only when called, so
// it must not be called before the sender is built, right after it.
Application::Application(Platform platform, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_settings(*m_platform.preferences)
    , m_log(std::make_unique<ActivityLog>(*m_platform.clock))
    , m_errorLine(std::make_unique<ErrorLine>())
    , m_language(std::make_unique<InterfaceLanguage>(m_settings))
    , m_saveFolder(std::make_unique<SaveFolder>(m_settings, *m_platform.environment, *m_platform.clock, *m_log))
    , m_folderFiles(std::make_unique<FolderFiles>(*m_saveFolder))
    , m_folderChoice(std::make_unique<FolderChoice>(*m_platform.folderPicker, m_settings, *m_saveFolder, *m_folderFiles, *m_log,
                                                    *m_errorLine))
    , m_wifi(std::make_unique<WifiInfo>(*m_platform.network))
    , m_incoming(std::make_unique<IncomingProgress>())
    , m_receivedFiles(std::make_unique<ReceivedFiles>())
    , m_uploads(std::make_unique<UploadReceiver>(*m_platform.network, *m_saveFolder, *m_incoming, *m_receivedFiles, *m_folderFiles,
                                                 *m_log, *m_platform.clock))
    , m_mode(std::make_unique<TransferModeSwitch>(*m_uploads, *m_log))
    , m_bluetooth(std::make_unique<BluetoothRoles>(m_platform, *m_log, *m_errorLine, *m_language))
    , m_receiving(std::make_unique<ReceiveSwitch>(*m_bluetooth, *m_saveFolder, *m_mode, *m_uploads, *m_log, *m_errorLine))
    , m_bluetoothReceiver(std::make_unique<BluetoothReceiver>(*m_saveFolder, *m_incoming, *m_receivedFiles, *m_folderFiles, *m_log,
                                                              *m_errorLine, *m_language, *m_platform.clock))
    , m_handshake(std::make_unique<HandshakeResponder>(*m_mode, *m_uploads, *m_log))
    , m_scanner(std::make_unique<PhoneScanner>(*m_log, [this] { return m_sender->isSending(); }))
    , m_sender(std::make_unique<Sender>(*m_bluetooth, *m_scanner, *m_folderFiles, *m_mode, *m_log))
    , m_autoStart(std::make_unique<AutoStart>(m_settings, *m_platform.environment, *m_platform.processes, *m_log, *m_errorLine))
    , m_history(std::make_unique<TransferHistory>(TransferHistory::defaultFilePath(*m_platform.environment)))
    , m_endingLine(std::make_unique<TransferEndingLine>())
{
    // A language the user chose shows the Bluetooth error line in it at once.
    connect(m_language.get(), &InterfaceLanguage::chosen, m_bluetooth.get(), &BluetoothRoles::reapplyStatus);
    // startBluetooth() asks for the same automatic start once a peripheral is attached; this
    // covers an adapter that gets its power later.
    connect(m_bluetooth.get(), &BluetoothRoles::peripheralPoweredOn, m_receiving.get(), [this] { m_receiving->startAutomatically(); });
    connect(m_receiving.get(), &ReceiveSwitch::started, m_incoming.get(), &IncomingProgress::resetProgress);
    // Direct connections run in the order they were made, so the Bluetooth receiver discards its
    // transfers before the incoming block is cleared.
    connect(m_receiving.get(), &ReceiveSwitch::stopped, m_bluetoothReceiver.get(), &BluetoothReceiver::discardTransfers);
    // Whatever the incoming block shows, Bluetooth or upload, has ended with receiving.
    connect(m_receiving.get(), &ReceiveSwitch::stopped, m_incoming.get(), &IncomingProgress::clear);

    // Every finished transfer passes through here, once: the history, the
    // page's ending line and the desktop all hear of it from this object.
    connect(m_bluetoothReceiver.get(), &BluetoothReceiver::transferFinished, this, &Application::finishTransfer);
    connect(m_uploads.get(), &UploadReceiver::transferFinished, this, &Application::finishTransfer);
    connect(m_sender.get(), &Sender::fileFinished, this, &Application::finishTransfer);
    // Connected before the signal below, so the page's ending line is up to date when the desktop
    // hears of the same run.
    connect(m_sender.get(), &Sender::runFinished, m_endingLine.get(), &TransferEndingLine::showSendRun);
    connect(m_sender.get(), &Sender::runFinished, this, &Application::sendRunFinished);
    // After a restart the recent list starts with the newest files of earlier runs.
    connect(m_history.get(), &TransferHistory::loaded, m_receivedFiles.get(),
            [this] { m_receivedFiles->addOlder(m_history->receivedFiles(kRestoredRecentFiles)); });
}

// Takes the event by value, to stamp its own copy with one clock for every source. showReceived()
// gets sent files as well, because Sender::fileFinished leads here too. The signal goes out last,
// after history and ending line have been told.
void Application::finishTransfer(TransferEvent event)
{
    event.finishedAt = m_platform.clock->localNow();
    m_history->record(event);
    m_endingLine->showReceived(event);
    Q_EMIT transferFinished(event);
}

void Application::clearHistory()
{
    m_history->clear();
    // The recent list is the history's newest received files: it goes with it.
    m_receivedFiles->clear();
}

// Defined here because the header only declares the service types, and unique_ptr needs them
// complete to delete them. m_lifetime is declared last and so destroyed first: a load() still
// waiting finds its guard false.
Application::~Application() = default;

void Application::start()
{
    // Set before load(), which runs at once up to its first wait and later gives up when this is
    // false.
    m_running = true;
    m_history->load(); // beside the rest: it only reads its own file
    // The returned task is dropped; a QCoro coroutine runs on without it, so load() has to check
    // for itself whether this object still exists.
    load(); // runs up to its first wait, then Bluetooth comes up beside it
    startBluetooth();
}

void Application::startBluetooth()
{
    // Comes first, because the roles are asked for right after it. Either may be null, and each is
    // checked on its own: one missing role does not keep the other from being attached.
    m_bluetooth->start();
    if (BleCentral *central = m_bluetooth->central())
        m_scanner->attach(*central);
    if (BlePeripheral *peripheral = m_bluetooth->peripheral()) {
        // Both handlers are attached before receiving may start, so that a phone that connects at
        // once finds them listening.
        m_handshake->attach(*peripheral);
        m_bluetoothReceiver->attach(*peripheral);
        m_receiving->startAutomatically();
    }
}

void Application::shutdown()
{
    // Makes a second call, or one before start(), do nothing.
    if (!m_running)
        return;
    m_running = false;
    m_log->close();
    // The services let go of the roles before anything is stopped, so signals raised by the stops
    // below no longer reach them.
    m_bluetooth->detach();
    m_handshake->detach();
    m_bluetoothReceiver->detach();
    m_scanner->detach();
    if (BleCentral *central = m_bluetooth->central())
        central->stopDiscovery();
    m_uploads->stopServer();
    if (BlePeripheral *peripheral = m_bluetooth->peripheral())
        peripheral->stopAdvertising();
}

QCoro::Task<> Application::load()
{
    // Lives in the coroutine's own frame, so it can be asked even after this object is gone. After
    // each wait it must be checked before a member is touched.
    const LifetimeGuard alive = m_lifetime.guard();
    co_await m_settings.open();
    if (!alive)
        co_return;
    if (const std::optional<QString> aside = m_settings.setAsideFile())
        m_log->append(logtext::settingsFileSetAside(*aside));
    // Read together here but applied further down, once folder and name are ready too, so that
    // loaded() finds all of them in place.
    const std::optional<QString> storedFolder = m_settings.saveFolder();
    const bool autoStart = m_settings.autoStart();
    const Language language = m_settings.language();
    m_saveFolder->want(storedFolder);
    const QString deviceName = co_await ensureReceiverDeviceName();
    if (!alive)
        co_return;
    const QString folder = co_await m_saveFolder->load(storedFolder);
    // m_running counts here as well: after a shutdown during the waits, nothing may be restored
    // and loaded() must not go out.
    if (!alive || !m_running)
        co_return;
    m_saveFolder->settle(folder);
    m_autoStart->restore(autoStart);
    m_language->restore(language);
    m_receiving->setDeviceName(deviceName);
    // Sent before the Wi-Fi details and the folder listing are read, so listeners do not wait for
    // those two.
    Q_EMIT loaded();
    co_await m_wifi->refresh();
    if (!alive)
        co_return;
    co_await m_folderFiles->refresh();
}

QCoro::Task<QString> Application::ensureReceiverDeviceName()
{
    // A name of blanks counts as none. Outer spaces are dropped from the returned name only; the
    // stored one is not rewritten.
    if (const QString stored = m_settings.receiverDeviceName().value_or(QString()).trimmed(); !stored.isEmpty())
        co_return stored;
    // The random part is 0 to 8999, so the number always has four digits: 0 gives Corvane
    // Receiver-1000, 8999 gives Corvane Receiver-9999.
    const QString generated = kDeviceNamePrefix + QString::number(1000 + secureRandomBelow(9000));
    // The outcome is not looked at: this run uses the name either way, and if it was not stored,
    // the next start makes up another. No member is touched after this wait, so no guard is needed
    // here.
    co_await storeOrLog(m_settings.setReceiverDeviceName(generated), m_log.get());
    co_return generated;
}

} // namespace corvane
