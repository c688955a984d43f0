/*
 * Switches between fast and standard receiving and builds the handshake record from the result.
 * The mode is stored before the server is started or stopped, so a call arriving meanwhile
 * compares against the new one.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "transfer/handshake_record.h"

#include <nlohmann/json.hpp>

namespace corvane {

QCoro::Task<> ReceiverHomePageState::setTransferMode(QString mode)
{
    // Any value but "fast" counts as standard.
    const QString normalized = mode == QLatin1String("fast") ? QStringLiteral("fast") : QStringLiteral("standard");
    if (transferMode == normalized)
        co_return;
    setState([&] { transferMode = normalized; });
    // Taken before suspending, since this object may be gone on resume.
    const LifetimeGuard alive = guard();
    if (normalized == QLatin1String("fast")) {
        co_await ensureWifiReceiveServer();
        if (alive)
            log(QStringLiteral("고속 Wi-Fi 전송 모드"));
    } else {
        co_await stopWifiReceiveServer();
        if (alive)
            log(QStringLiteral("일반 Bluetooth 전송 모드"));
    }
}

nlohmann::ordered_json ReceiverHomePageState::wifiHttpHandshakePayload() const
{
    return wifiHandshakeRecord(transferMode, wifiUploadUri, wifiToken);
}

} // namespace corvane
