/*
 * Switches receiving on and off. Starting goes through the save folder, the adapter check, service
 * registration, the Wi-Fi server in fast mode and advertising, and sets isReceiving only after the
 * last step. Stopping ends advertising first, then the server, then drops unfinished transfers.
 * Both use isStartingReceive as a busy flag.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "core/bluetooth_config.h"
#include "core/transfer_service.h"
#include "platform/errors.h"

namespace corvane {

QCoro::Task<> ReceiverHomePageState::startReceiving()
{
    if (!peripheralManager) {
        log(statusErrorText.value_or(QStringLiteral("Bluetooth를 사용할 수 없습니다.")));
        co_return;
    }
    if (isReceiving || isStartingReceive)
        co_return;
    setState([&] { isStartingReceive = true; });

    const LifetimeGuard alive = guard();
    std::optional<QString> failure;
    try {
        co_await ensureSaveFolder();
        if (!alive)
            co_return;
        updateBluetoothStatus(peripheralManager->state());
        if (peripheralManager->state() != AdapterState::PoweredOn) {
            log(statusErrorText.value_or(QStringLiteral("Bluetooth 상태를 확인해주세요.")));
        } else {
            log(QStringLiteral("기존 Bluetooth 서비스 정리 중"));
            // Services from an earlier start are cleared first, so that starting again does not
            // register the transfer service twice.
            co_await peripheralManager->removeAllServices();
            if (!alive)
                co_return;
            log(QStringLiteral("파일 수신 Bluetooth 서비스 등록 중"));
            co_await peripheralManager->addService(transferServiceDefinition());
            if (!alive)
                co_return;
            log(QStringLiteral("Bluetooth 광고 시작 중"));
            // The server is awaited before advertising begins, so it has been asked for by the
            // time a phone can discover this receiver.
            if (transferMode == QLatin1String("fast"))
                co_await ensureWifiReceiveServer();
            if (!alive)
                co_return;
            // No braced list inside co_await: GCC 12 cannot put its backing array in the frame.
            const QList<QUuid> advertised{serviceId};
            co_await peripheralManager->startAdvertising(receiverDeviceName, advertised);
            if (!alive || !mounted())
                co_return;
            setState([&] {
                isReceiving = true;
                receiveProgress = 0;
            });
            log(QStringLiteral("수신 대기 시작: 폰에서 \"") + receiverDeviceName + QStringLiteral("\"을 선택하세요."));
        }
    } catch (const std::exception &error) {
        failure = QStringLiteral("수신 대기 시작 실패: ") + errorText(error);
    }
    if (!alive)
        co_return;
    if (failure) {
        log(*failure);
        if (mounted())
            setState([&] { statusErrorText = failure; });
    }
    // Success, failure and an adapter that is not powered on all come through here; without this
    // reset, no later start would get past the check at the top.
    if (mounted())
        setState([&] { isStartingReceive = false; });
}

QCoro::Task<> ReceiverHomePageState::stopReceiving()
{
    if (!peripheralManager || !isReceiving)
        co_return;
    // Makes startReceiving return early while the stop is under way.
    setState([&] { isStartingReceive = true; });
    const LifetimeGuard alive = guard();
    try {
        co_await peripheralManager->stopAdvertising();
        if (!alive)
            co_return;
        co_await stopWifiReceiveServer();
        if (!alive || !mounted())
            co_return;
        // Not reached when a step above throws: isReceiving then stays true, and stopping can be
        // tried again.
        setState([&] { isReceiving = false; });
        discardIncomingTransfers();
        log(QStringLiteral("수신 대기 중지"));
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        log(QStringLiteral("수신 대기 중지 실패: ") + errorText(error));
    }
    if (mounted())
        setState([&] { isStartingReceive = false; });
}

} // namespace corvane
