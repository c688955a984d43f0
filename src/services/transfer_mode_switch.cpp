/*
 * Keeps the chosen mode and makes the upload server follow it: the mode is set and announced
 * first, then the server call is awaited, then the log entry is written.
 */
#include "services/transfer_mode_switch.h"

#include "core/log_text.h"
#include "services/activity_log.h"
#include "services/receive/upload_receiver.h"

namespace corvane {

TransferModeSwitch::TransferModeSwitch(UploadReceiver &uploads, ActivityLog &log, QObject *parent)
    : QObject(parent)
    , m_uploads(uploads)
    , m_log(log)
{
}

TransferModeSwitch::~TransferModeSwitch() = default;

QCoro::Task<> TransferModeSwitch::choose(TransferMode mode)
{
    if (mode == m_mode)
        co_return;
    m_mode = mode;
    Q_EMIT changed();
    // The switch can be destroyed during the awaits below, so m_log is reached only after checking
    // alive.
    const LifetimeGuard alive = m_lifetime.guard();
    if (mode == TransferMode::Fast) {
        co_await m_uploads.ensureServer();
        if (alive)
            m_log.append(logtext::fastWifiMode());
    } else {
        co_await m_uploads.stopServer();
        if (alive)
            m_log.append(logtext::standardBluetoothMode());
    }
}

} // namespace corvane
