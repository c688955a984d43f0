/*
 * Creates the sending and the receiving Bluetooth role, turns the receiving adapter's state into a
 * status and an error text, and opens the system's Bluetooth settings. start() makes both roles
 * through the platform's factories and subscribes to them. From then on the peripheral's reports
 * pass through updateStatus(), which stores the state, adjusts the shared error line and emits
 * changed(), while the central's reports are only logged. reapplyStatus() and refreshStatus() use
 * the same path with the last or a newly read state. Opening the settings is independent of the
 * roles: candidates are ordered by desktop, and the first one found in PATH is run.
 */
#include "services/bluetooth/bluetooth_roles.h"

#include "core/log_text.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/process_runner.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_settings.h"
#include "services/error_line.h"
#include "services/interface_language.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane {

namespace {

// What one adapter state means for the interface. keepsError wins over errorKey: when it is set,
// the error line is neither replaced nor cleared.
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
    // Reached only by a value outside the cases above, which is then treated like Unknown.
    return {BluetoothStatus::Checking, std::nullopt, true};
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
    // The variable is a colon-separated list: "ubuntu:GNOME" gives UBUNTU and GNOME, so the GNOME
    // order applies. Upper case makes the match independent of spelling, but whole entries are
    // compared, so "X-Cinnamon" matches none and gets Blueman first.
    const QStringList desktops = desktop.value_or(QString()).toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The desktop decides only the order. All three tools stay in the list, so one from another
    // desktop still serves when the preferred one is not installed.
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
    for (const BluetoothSettingsCommand &command : commands) {
        // The full path found here replaces the bare name, so that the file started later is the
        // one this check saw.
        const QString found = QStandardPaths::findExecutable(command.program, folders);
        if (!found.isEmpty())
            return BluetoothSettingsCommand{found, command.arguments};
    }
    return std::nullopt;
}

// The platform is moved in and kept; the log, the error line and the language are held by
// reference and must outlive this object.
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
        // A missing factory takes the same way out as one that throws: the status becomes
        // Unavailable and the error line gives the reason, while the application keeps running.
        if (!m_platform.createCentral || !m_platform.createPeripheral)
            throw PlatformError(QStringLiteral("bluetooth-unavailable"), QStringLiteral("no Bluetooth backend"));
        m_central = m_platform.createCentral();
        m_peripheral = m_platform.createPeripheral();
        m_subscriptions << connect(m_central.get(), &BleCentral::stateChanged, this, [this](AdapterState state) {
            m_log.append(logtext::sendingAdapterState(adapterStateName(state)));
        });
        // The state is read once here, as a signal tells only of later changes. Unlike a report,
        // this first reading writes no log line and does not emit peripheralPoweredOn().
        updateStatus(m_peripheral->state());
        m_subscriptions << connect(m_peripheral.get(), &BlePeripheral::stateChanged, this, [this](AdapterState state) {
            // The update must come first: statusLabel() reads m_status, and receivers of
            // peripheralPoweredOn() then find poweredOn() already true.
            updateStatus(state);
            m_log.append(logtext::receivingAdapterState(statusLabel()));
            if (state == AdapterState::PoweredOn)
                Q_EMIT peripheralPoweredOn();
        });
    } catch (const std::exception &error) {
        m_status = BluetoothStatus::Unavailable;
        m_errorLine.show(logtext::bluetoothInitFailed(errorText(error)));
        Q_EMIT changed();
    }
}

// The roles themselves stay alive. The list is emptied, so a second call has nothing to
// disconnect.
void BluetoothRoles::detach()
{
    for (const QMetaObject::Connection &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
}

void BluetoothRoles::updateStatus(AdapterState state)
{
    const StatusOfState mapped = statusOf(state);
    // State and status are both set before any signal goes out, so that a slot reading them sees
    // the new pair.
    m_state = state;
    m_status = mapped.status;
    // Clearing removes whatever the line holds, also a message another service has put there.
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
    // updateStatus() looks the text up anew, so running it with the unchanged state is enough to
    // translate the message.
    updateStatus(m_state);
}

void BluetoothRoles::refreshStatus()
{
    if (!m_peripheral) {
        m_status = BluetoothStatus::Unavailable;
        // A message already shown, such as the cause reported by start(), is more precise than
        // this general one and is kept.
        if (!m_errorLine.text())
            m_errorLine.show(logtext::bluetoothReceiveInitFailed());
        Q_EMIT changed();
        return;
    }
    updateStatus(m_peripheral->state());
    m_log.append(logtext::adapterRechecked(statusLabel()));
}

QCoro::Task<> BluetoothRoles::openSettings()
{
    const QList<BluetoothSettingsCommand> commands
        = bluetoothSettingsCommands(m_platform.environment->variable(QStringLiteral("XDG_CURRENT_DESKTOP")));
    // An unset PATH is passed on as an empty string, for which the lookup returns none.
    const std::optional<BluetoothSettingsCommand> command
        = installedBluetoothSettingsCommand(commands, m_platform.environment->variable(QStringLiteral("PATH")).value_or(QString()));
    if (!command) {
        // Said at once, on the page too: a click that starts nothing must not look like one that did.
        QStringList programs;
        for (const BluetoothSettingsCommand &candidate : commands)
            programs.append(candidate.program);
        m_log.append(logtext::bluetoothSettingsToolMissing(programs));
        m_errorLine.showPassing(m_language.text()(QStringLiteral("bluetoothSettingsMissing")));
        co_return;
    }
    // Nothing before this point suspends, so the guard is needed only from here on.
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        // Only an exception counts as a failure; a run that returns is logged as a request to open
        // the settings.
        co_await m_platform.processes->run(command->program, command->arguments);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!alive)
        co_return;
    m_log.append(failure ? logtext::bluetoothSettingsOpenFailed(*failure) : logtext::bluetoothSettingsOpenRequested());
}

} // namespace corvane
