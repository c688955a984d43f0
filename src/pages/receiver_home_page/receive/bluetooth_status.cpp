#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "platform/errors.h"

namespace corvane {

namespace {

struct StatusTexts
{
    QString labelKey;
    std::optional<QString> errorKey; // nullopt: the error line is cleared
    bool keepsError = false;
};

StatusTexts statusTexts(AdapterState state)
{
    switch (state) {
    case AdapterState::Unknown:
        return {QStringLiteral("bluetoothUnknown"), std::nullopt, true};
    case AdapterState::Unsupported:
        return {QStringLiteral("bluetoothUnsupported"), QStringLiteral("bluetoothUnsupportedError")};
    case AdapterState::Unauthorized:
        return {QStringLiteral("bluetoothUnauthorized"), QStringLiteral("bluetoothUnauthorizedError")};
    case AdapterState::PoweredOff:
        return {QStringLiteral("bluetoothOffStatus"), QStringLiteral("bluetoothOffError")};
    case AdapterState::PoweredOn:
        return {QStringLiteral("bluetoothAvailable"), std::nullopt};
    }
    return {QStringLiteral("bluetoothUnknown"), std::nullopt, true};
}

} // namespace

void ReceiverHomePageState::updateBluetoothStatus(AdapterState state)
{
    if (!mounted())
        return;
    const StatusTexts texts = statusTexts(state);
    const AppText text = t();
    setState([&] {
        bluetoothState = state;
        bluetoothStatusText = text(texts.labelKey);
        if (!texts.keepsError)
            statusErrorText = texts.errorKey ? std::optional<QString>(text(*texts.errorKey)) : std::nullopt;
    });
}

void ReceiverHomePageState::initBluetooth()
{
    try {
        if (!m_platform.createCentral || !m_platform.createPeripheral)
            throw PlatformError(QStringLiteral("bluetooth-unavailable"), QStringLiteral("no Bluetooth backend"));
        centralManager = m_platform.createCentral();
        peripheralManager = m_platform.createPeripheral();

        centralStateSubscription = connect(centralManager.get(), &BleCentral::stateChanged, this, [this](AdapterState state) {
            log(QStringLiteral("송신 Bluetooth 상태: ") + adapterStateName(state));
        });
        updateBluetoothStatus(peripheralManager->state());
        peripheralStateSubscription = connect(peripheralManager.get(), &BlePeripheral::stateChanged, this, [this](AdapterState state) {
            updateBluetoothStatus(state);
            log(QStringLiteral("Bluetooth 상태: ") + bluetoothStatusText);
        });
    } catch (const std::exception &error) {
        setState([&] {
            statusErrorText = QStringLiteral("Bluetooth 초기화 실패: ") + errorText(error);
            bluetoothStatusText = QStringLiteral("사용 불가");
        });
    }
}

void ReceiverHomePageState::refreshBluetoothStatus()
{
    if (!peripheralManager) {
        setState([&] {
            bluetoothStatusText = QStringLiteral("사용 불가");
            if (!statusErrorText)
                statusErrorText = QStringLiteral("Bluetooth 수신 기능을 초기화하지 못했습니다.");
        });
        return;
    }
    updateBluetoothStatus(peripheralManager->state());
    log(QStringLiteral("Bluetooth 상태 다시 확인: ") + bluetoothStatusText);
}

} // namespace corvane
