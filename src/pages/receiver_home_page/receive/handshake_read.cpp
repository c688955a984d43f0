/*
 * Answers a phone's read of the transfer characteristic with a compact JSON handshake record. In
 * fast mode the Wi-Fi receive server is awaited before the record is built. If that path throws a
 * std::exception, a second attempt sends a plain "standard" record instead.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "core/bluetooth_config.h"
#include "transfer/handshake_record.h"
#include "platform/errors.h"
#include "core/compact_json.h"

namespace corvane {

QCoro::Task<> ReceiverHomePageState::handleRead(GattRequest request)
{
    if (!peripheralManager || request.characteristic != transferId)
        co_return;

    const LifetimeGuard alive = guard();
    // C++ does not allow co_await inside a catch handler, so the error text is carried out here
    // and the fallback answer is sent after the try block.
    std::optional<QString> failure;
    try {
        if (transferMode == QLatin1String("fast"))
            co_await ensureWifiReceiveServer();
        if (!alive)
            co_return;
        const nlohmann::ordered_json record = wifiHttpHandshakePayload();
        const bool fast = record.contains("protocol");
        co_await peripheralManager->respondToRead(request.id, compactJson(record));
        if (!alive)
            co_return;
        log(fast ? QStringLiteral("고속 수신 연결 정보를 모바일 앱에 전달했습니다.")
                 : QStringLiteral("일반 Bluetooth 수신 모드를 모바일 앱에 전달했습니다."));
    } catch (const std::exception &error) {
        failure = QStringLiteral("Bluetooth 읽기 응답 실패: ") + describeError(error);
    }
    if (!failure || !alive)
        co_return;
    log(*failure);
    try {
        co_await peripheralManager->respondToRead(request.id, compactJson(wifiHandshakeRecord(QStringLiteral("standard"), std::nullopt, std::nullopt)));
    } catch (const std::exception &) {
        // A second failure to answer is dropped: there is nothing left to tell.
    }
}

} // namespace corvane
