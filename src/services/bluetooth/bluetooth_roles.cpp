#include "services/bluetooth/bluetooth_roles.h"

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/process_runner.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_settings.h"
#include "services/error_line.h"
#include "services/interface_language.h"

namespace corvane {

namespace {

struct StatusOfState
{
    BluetoothStatus status;
    std::optional<QString> errorKey; // none: the error line is cleared
    bool keepsError = false;
};

StatusOfState statusOf(AdapterState state)
{
    switch (state) {
    case AdapterState::Unknown:
        return {BluetoothStatus::Checking, std::nullopt, true};
    case AdapterState::Unsupported:
        return {BluetoothStatus::Unsupported, QStringLiteral("bluetoothUnsupportedError")};
    case AdapterState::Unauthorized:
        return {BluetoothStatus::Unauthorized, QStringLiteral("bluetoothUnauthorizedError")};
    case AdapterState::PoweredOff:
        return {BluetoothStatus::Off, QStringLiteral("bluetoothOffError")};
    case AdapterState::PoweredOn:
        return {BluetoothStatus::Available, std::nullopt};
    }
    return {BluetoothStatus::Checking, std::nullopt, true};
}

} // namespace

BluetoothSettingsCommand bluetoothSettingsCommand(const std::optional<QString> &desktop)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(desktop)
    return {QStringLiteral("open"), {QStringLiteral("x-apple.systempreferences:com.apple.preferences.Bluetooth")}};
#else
    const QStringList desktops = desktop.value_or(QString()).toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("KDE")))
        return {QStringLiteral("systemsettings"), {QStringLiteral("kcm_bluetooth")}};
    if (desktops.contains(QLatin1String("GNOME")) || desktops.contains(QLatin1String("UNITY")) || desktops.contains(QLatin1String("BUDGIE")))
        return {QStringLiteral("gnome-control-center"), {QStringLiteral("bluetooth")}};
    // Other desktops have no settings pane of their own; Blueman is the common one.
    return {QStringLiteral("blueman-manager"), {}};
#endif
}

BluetoothRoles::BluetoothRoles(Platform platform, ActivityLog &log, ErrorLine &errorLine, const InterfaceLanguage &language,
                               QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_log(log)
    , m_errorLine(errorLine)
    , m_language(language)
{
}

BluetoothRoles::~BluetoothRoles() = default;

QString BluetoothRoles::statusLabel() const
{
    return m_language.text()(bluetoothStatusKey(m_status));
}

void BluetoothRoles::start()
{
    try {
        if (!m_platform.createCentral || !m_platform.createPeripheral)
            throw PlatformError(QStringLiteral("bluetooth-unavailable"), QStringLiteral("no Bluetooth backend"));
        m_central = m_platform.createCentral();
        m_peripheral = m_platform.createPeripheral();
        m_subscriptions << connect(m_central.get(), &BleCentral::stateChanged, this, [this](AdapterState state) {
            m_log.append(QStringLiteral("송신 Bluetooth 상태: ") + adapterStateName(state));
        });
        updateStatus(m_peripheral->state());
        m_subscriptions << connect(m_peripheral.get(), &BlePeripheral::stateChanged, this, [this](AdapterState state) {
            updateStatus(state);
            m_log.append(QStringLiteral("Bluetooth 상태: ") + statusLabel());
            if (state == AdapterState::PoweredOn)
                Q_EMIT peripheralPoweredOn();
        });
    } catch (const std::exception &error) {
        m_status = BluetoothStatus::Unavailable;
        m_errorLine.show(QStringLiteral("Bluetooth 초기화 실패: ") + errorText(error));
        Q_EMIT changed();
    }
}

void BluetoothRoles::detach()
{
    for (const QMetaObject::Connection &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
}

void BluetoothRoles::updateStatus(AdapterState state)
{
    const StatusOfState mapped = statusOf(state);
    m_state = state;
    m_status = mapped.status;
    if (!mapped.keepsError) {
        if (mapped.errorKey)
            m_errorLine.show(m_language.text()(*mapped.errorKey));
        else
            m_errorLine.clear();
    }
    Q_EMIT changed();
}

void BluetoothRoles::reapplyStatus()
{
    updateStatus(m_state);
}

void BluetoothRoles::refreshStatus()
{
    if (!m_peripheral) {
        m_status = BluetoothStatus::Unavailable;
        if (!m_errorLine.text())
            m_errorLine.show(QStringLiteral("Bluetooth 수신 기능을 초기화하지 못했습니다."));
        Q_EMIT changed();
        return;
    }
    updateStatus(m_peripheral->state());
    m_log.append(QStringLiteral("Bluetooth 상태 다시 확인: ") + statusLabel());
}

QCoro::Task<> BluetoothRoles::openSettings()
{
    const auto [program, arguments] = bluetoothSettingsCommand(m_platform.environment->variable(QStringLiteral("XDG_CURRENT_DESKTOP")));
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        co_await m_platform.processes->run(program, arguments);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!alive)
        co_return;
    m_log.append(failure ? QStringLiteral("Bluetooth 설정 열기 실패: ") + *failure : QStringLiteral("Bluetooth 설정 열기 요청"));
}

} // namespace corvane
