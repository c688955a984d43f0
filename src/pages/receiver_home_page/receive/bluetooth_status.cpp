/*
 * Connects the page to the Bluetooth backend and keeps its status and error texts in line with the
 * adapter. initBluetooth creates both managers and subscribes to their signals; from then on a
 * state change of the peripheral goes through updateBluetoothStatus, and a change to PoweredOn
 * also calls startReceivingAutomatically. refreshBluetoothStatus reads the same state on request.
 * openBluetoothSettings stands apart: it lists candidate programs for the desktop, picks the first
 * one installed and runs it.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "pages/receiver_home_page/receive/bluetooth_settings.h"
#include "platform/async.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/process_runner.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>

namespace corvane {

namespace {

struct StatusTexts
{
    QString labelKey;
    std::optional<QString> errorKey; // nullopt: the error line is cleared
    // When set, the error line stays as it is and errorKey is not looked at.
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
    // Reached only by a value outside the enumerators, which is treated like Unknown.
    return {QStringLiteral("bluetoothUnknown"), std::nullopt, true};
}

} // namespace

QList<BluetoothSettingsCommand> bluetoothSettingsCommands(const std::optional<QString> &desktop)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(desktop)
    return {{QStringLiteral("open"), {QStringLiteral("x-apple.systempreferences:com.apple.preferences.Bluetooth")}}};
#else
    const BluetoothSettingsCommand gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("bluetooth")}};
    const BluetoothSettingsCommand kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_bluetooth")}};
    // Other desktops have no settings pane of their own; Blueman is the common one.
    const BluetoothSettingsCommand blueman{QStringLiteral("blueman-manager"), {}};
    // The variable can name several desktops, and whole entries are compared after upper-casing:
    // "ubuntu:GNOME" becomes UBUNTU and GNOME, so the GNOME tool goes first. An unset variable
    // gives an empty list and puts Blueman first.
    const QStringList desktops = desktop.value_or(QString()).toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("KDE")))
        return {kde, gnome, blueman};
    if (desktops.contains(QLatin1String("GNOME")) || desktops.contains(QLatin1String("UNITY")) || desktops.contains(QLatin1String("BUDGIE")))
        return {gnome, kde, blueman};
    return {blueman, gnome, kde};
#endif
}

std::optional<BluetoothSettingsCommand> installedBluetoothSettingsCommand(const QList<BluetoothSettingsCommand> &commands,
                                                                          const QString &searchPath)
{
    const QStringList folders = searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (folders.isEmpty())
        return std::nullopt; // findExecutable would search the process's own PATH
    // The order of the commands is the order of preference. The first program found is returned
    // with the path where it was found, so the caller need not search again.
    for (const BluetoothSettingsCommand &command : commands) {
        const QString found = QStandardPaths::findExecutable(command.program, folders);
        if (!found.isEmpty())
            return BluetoothSettingsCommand{found, command.arguments};
    }
    return std::nullopt;
}

void ReceiverHomePageState::updateBluetoothStatus(AdapterState state)
{
    if (!mounted())
        return;
    const StatusTexts texts = statusTexts(state);
    const AppText text = t();
    setState([&] {
        bluetoothState = state;
        bluetoothStatusText = text(texts.labelKey);
        // PoweredOn has no errorKey and so clears an error left by PoweredOff, while Unknown tells
        // nothing new and lets it stand.
        if (!texts.keepsError)
            statusErrorText = texts.errorKey ? std::optional<QString>(text(*texts.errorKey)) : std::nullopt;
    });
}

void ReceiverHomePageState::initBluetooth()
{
    try {
        // An empty factory is thrown as an error here, so that it is reported the same way as a
        // factory that fails.
        if (!m_platform.createCentral || !m_platform.createPeripheral)
            throw PlatformError(QStringLiteral("bluetooth-unavailable"), QStringLiteral("no Bluetooth backend"));
        centralManager = m_platform.createCentral();
        peripheralManager = m_platform.createPeripheral();

        centralStateSubscription = connect(centralManager.get(), &BleCentral::stateChanged, this, [this](AdapterState state) {
            log(QStringLiteral("송신 Bluetooth 상태: ") + adapterStateName(state));
        });
        discoveredSubscription = connect(centralManager.get(), &BleCentral::discovered, this, &ReceiverHomePageState::handleDiscovered);
        // The signal tells of changes only, so the present state has to be read once by hand.
        updateBluetoothStatus(peripheralManager->state());
        peripheralStateSubscription = connect(peripheralManager.get(), &BlePeripheral::stateChanged, this, [this](AdapterState state) {
            updateBluetoothStatus(state);
            // Comes after the update because it logs the text the update has just set.
            log(QStringLiteral("Bluetooth 상태: ") + bluetoothStatusText);
            if (state == AdapterState::PoweredOn)
                startReceivingAutomatically();
        });
        readRequestSubscription = connect(peripheralManager.get(), &BlePeripheral::readRequested, this,
                                          [this](const GattRequest &request) { handleRead(request); });
        // Writes, dropped links and refused writes go to enqueue methods, while reads go straight
        // to handleRead.
        writeRequestSubscription = connect(peripheralManager.get(), &BlePeripheral::writeRequested, this, &ReceiverHomePageState::enqueueWrite);
        m_linkDroppedSubscription = connect(peripheralManager.get(), &BlePeripheral::linkDropped, this,
                                            &ReceiverHomePageState::enqueueLinkDropped);
        m_writesRefusedSubscription = connect(peripheralManager.get(), &BlePeripheral::writesRefused, this,
                                              &ReceiverHomePageState::enqueueWritesRefused);
        // Not awaited: it runs up to its first suspension and continues on its own. This call
        // serves an adapter that is already on; one switched on later is served by the
        // stateChanged handler.
        startReceivingAutomatically();
    } catch (const std::exception &error) {
        setState([&] {
            statusErrorText = QStringLiteral("Bluetooth 초기화 실패: ") + errorText(error);
            bluetoothStatusText = t()(QStringLiteral("bluetoothUnavailable"));
        });
    }
}

QCoro::Task<> ReceiverHomePageState::startReceivingAutomatically()
{
    if (isAutoStartingReceive || isReceiving || isStartingReceive)
        co_return;
    // Set before the first suspension, so that a second call during the wait, such as one from the
    // stateChanged handler, returns at once.
    isAutoStartingReceive = true;
    const LifetimeGuard alive = guard();
    // Clears the flag on every way out, exceptions included, unless the page has gone and the flag
    // with it.
    const auto clearFlag = qScopeGuard([this, alive] {
        if (alive)
            isAutoStartingReceive = false;
    });
    co_await sleepFor(this, std::chrono::milliseconds(400));
    // Receiving may have been started by other means during the wait, so the conditions are asked
    // again, alive first because the others read members. If the adapter is not on by now, nothing
    // happens until stateChanged reports PoweredOn.
    if (!alive || !mounted() || isReceiving || isStartingReceive || !peripheralManager)
        co_return;
    if (peripheralManager->state() == AdapterState::PoweredOn) {
        log(QStringLiteral("앱 시작 시 PC 수신 자동 활성화"));
        co_await startReceiving();
    }
}

QCoro::Task<> ReceiverHomePageState::openBluetoothSettings()
{
    const QList<BluetoothSettingsCommand> commands
        = bluetoothSettingsCommands(m_platform.environment->variable(QStringLiteral("XDG_CURRENT_DESKTOP")));
    // An unset PATH becomes an empty one, for which no command is found, and the message below is
    // shown.
    const std::optional<BluetoothSettingsCommand> command
        = installedBluetoothSettingsCommand(commands, m_platform.environment->variable(QStringLiteral("PATH")).value_or(QString()));
    if (!command) {
        // Said at once, on the page too: a click that starts nothing must not look like one that did.
        QStringList programs;
        for (const BluetoothSettingsCommand &candidate : commands)
            programs.append(candidate.program);
        log(QStringLiteral("Bluetooth 설정 열기 실패: 설정 도구를 찾지 못했습니다 (") + programs.join(QStringLiteral(", ")) + QLatin1Char(')'));
        showPassingError(t()(QStringLiteral("bluetoothSettingsMissing")));
        co_return;
    }
    const LifetimeGuard alive = guard();
    std::optional<QString> failure;
    try {
        // Only an exception counts as a failure; the exit code is not looked at. The error text
        // waits in a local until alive has been checked, since log belongs to the page.
        co_await m_platform.processes->run(command->program, command->arguments);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!alive)
        co_return;
    log(failure ? QStringLiteral("Bluetooth 설정 열기 실패: ") + *failure : QStringLiteral("Bluetooth 설정 열기 요청"));
}

void ReceiverHomePageState::refreshBluetoothStatus()
{
    if (!peripheralManager) {
        setState([&] {
            bluetoothStatusText = t()(QStringLiteral("bluetoothUnavailable"));
            // An error already shown, such as the cause given by initBluetooth, says more than
            // this general text and is kept.
            if (!statusErrorText)
                statusErrorText = QStringLiteral("Bluetooth 수신 기능을 초기화하지 못했습니다.");
        });
        return;
    }
    updateBluetoothStatus(peripheralManager->state());
    log(QStringLiteral("Bluetooth 상태 다시 확인: ") + bluetoothStatusText);
}

} // namespace corvane
