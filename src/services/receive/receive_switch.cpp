/*
 * Turns receiving on and off as a chain of awaited steps. start() readies the save folder,
 * publishes the transfer service afresh, brings up the upload server in fast mode and then
 * advertises; stop() ends advertising and then the server. m_starting is held through either one,
 * which makes a further start() return at once, and started() and stopped() go out only when the
 * steps before them have succeeded. startAutomatically() is a delayed way into start(). After a
 * wait the lifetime guard is tested before members are touched.
 */
#include "services/receive/receive_switch.h"

#include "core/bluetooth_config.h"
#include "core/log_text.h"
#include "core/transfer_service.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/error_line.h"
#include "services/folder/save_folder.h"
#include "services/receive/upload_receiver.h"
#include "services/transfer_mode_switch.h"

#include <QScopeGuard>

namespace corvane {

ReceiveSwitch::ReceiveSwitch(BluetoothRoles &roles, SaveFolder &saveFolder, const TransferModeSwitch &mode, UploadReceiver &uploads,
                             ActivityLog &log, ErrorLine &errorLine, QObject *parent)
    : QObject(parent)
    , m_roles(roles)
    , m_saveFolder(saveFolder)
    , m_mode(mode)
    , m_uploads(uploads)
    , m_log(log)
    , m_errorLine(errorLine)
{
}

ReceiveSwitch::~ReceiveSwitch() = default;

void ReceiveSwitch::setDeviceName(const QString &name)
{
    // Stored before the signals go out, because a start() waiting for deviceNameKnown() reads
    // m_deviceName as soon as it resumes.
    m_deviceName = name;
    Q_EMIT changed();
    Q_EMIT deviceNameKnown();
}

void ReceiveSwitch::setStarting(bool starting)
{
    m_starting = starting;
    Q_EMIT changed();
}

QCoro::Task<> ReceiveSwitch::start()
{
    BlePeripheral *peripheral = m_roles.peripheral();
    if (!peripheral) {
        // Text already on the error line is the more specific reason, so it is logged in
        // preference to the general message.
        m_log.append(m_errorLine.text().value_or(logtext::bluetoothUnusable()));
        co_return;
    }
    if (m_receiving || m_starting)
        co_return;
    // Set before the first co_await; otherwise a second call made during that wait would pass the
    // test above and start twice.
    setStarting(true);

    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        co_await m_saveFolder.ensure();
        if (!alive)
            co_return;
        m_roles.updateStatus(peripheral->state());
        // Read after the wait for the folder, since the adapter may have changed meanwhile. An
        // adapter that is not on is no exception: the code falls through to the end with
        // m_receiving still false.
        if (peripheral->state() != AdapterState::PoweredOn) {
            m_log.append(m_errorLine.text().value_or(logtext::checkBluetoothState()));
        } else {
            m_log.append(logtext::clearingOldServices());
            // stop() leaves the service registered, so without this step a later start would add
            // it a second time.
            co_await peripheral->removeAllServices();
            if (!alive)
                co_return;
            m_log.append(logtext::registeringReceiveService());
            co_await peripheral->addService(transferServiceDefinition());
            if (!alive)
                co_return;
            m_log.append(logtext::startingAdvertising());
            // Brought up before advertising begins, so that a phone connecting at once can already
            // be given the server's endpoint.
            if (m_mode.isFast())
                co_await m_uploads.ensureServer();
            if (!alive)
                co_return;
            // Nothing is advertised under a name the settings have not given yet.
            if (!m_deviceName)
                co_await nextSignal(this, &ReceiveSwitch::deviceNameKnown);
            if (!alive)
                co_return;
            // No braced list inside co_await: GCC 12 cannot put its backing array in the frame.
            const QList<QUuid> advertised{serviceId};
            co_await peripheral->startAdvertising(*m_deviceName, advertised);
            if (!alive)
                co_return;
            // Set ahead of the signals so that their slots see isReceiving() as true; m_starting
            // is still true at that point.
            m_receiving = true;
            Q_EMIT changed();
            Q_EMIT started();
            m_log.append(logtext::receivingStarted(*m_deviceName));
        }
    } catch (const std::exception &error) {
        failure = logtext::receivingStartFailed(errorText(error));
    }
    if (!alive)
        co_return;
    if (failure) {
        m_log.append(*failure);
        m_errorLine.show(*failure);
    }
    // Success, failure and an adapter that is off all pass here, so the flag cannot stay set while
    // the object lives.
    setStarting(false);
}

QCoro::Task<> ReceiveSwitch::stop()
{
    BlePeripheral *peripheral = m_roles.peripheral();
    if (!peripheral || !m_receiving)
        co_return;
    setStarting(true);
    const LifetimeGuard alive = m_lifetime.guard();
    try {
        co_await peripheral->stopAdvertising();
        if (!alive)
            co_return;
        co_await m_uploads.stopServer();
        if (!alive)
            co_return;
        // Reached only if both waits succeeded. After an exception m_receiving stays true, so
        // stop() can be called again.
        m_receiving = false;
        Q_EMIT changed();
        Q_EMIT stopped();
        m_log.append(logtext::receivingStopped());
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        m_log.append(logtext::receivingStopFailed(errorText(error)));
    }
    setStarting(false);
}

QCoro::Task<> ReceiveSwitch::startAutomatically()
{
    // m_autoStarting covers the 400 ms in which start() has not yet set m_starting: of two calls
    // 100 ms apart, only the first goes on.
    if (m_autoStarting || m_receiving || m_starting)
        co_return;
    m_autoStarting = true;
    const LifetimeGuard alive = m_lifetime.guard();
    // Clears the flag on each way out, exceptions included, but leaves the member alone if the
    // object died during a wait.
    const auto clearFlag = qScopeGuard([this, alive] {
        if (alive)
            m_autoStarting = false;
    });
    co_await sleepFor(this, std::chrono::milliseconds(400));
    // Receiving may have been started by hand, or the peripheral may have gone, during the sleep,
    // so the conditions are tested again and the peripheral is fetched anew.
    if (!alive || m_receiving || m_starting || !m_roles.peripheral())
        co_return;
    if (m_roles.peripheral()->state() == AdapterState::PoweredOn) {
        m_log.append(logtext::receivingAutoStarted());
        co_await start();
    }
}

} // namespace corvane
