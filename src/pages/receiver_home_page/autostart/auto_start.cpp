/*
 * Turns starting at login on or off and records the choice. setAutoStart drives it: applyAutoStart
 * follows the mechanism held in autoStartMechanism, the chosen method writes or removes a file
 * named after kAutoStartLabel (on macOS a script is the fallback), and the preference and the
 * switch follow only once that has succeeded. Failures travel up as exceptions and end in
 * setAutoStart as one logged line and the page's error text.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "pages/receiver_home_page/autostart/auto_start_rules.h"
#include "storage/file_operations.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"

#include <QDir>

namespace corvane {

namespace {

const QString kFailurePrefix = QStringLiteral("자동 시작 설정 실패: ");

QString requiredHome(const Environment &environment)
{
    const std::optional<QString> home = environment.variable(QStringLiteral("HOME"));
    // An empty HOME counts as missing: with it, "/Library/LaunchAgents" or "/.config/autostart"
    // would be taken from the root of the file system.
    if (!home || home->isEmpty())
        throw StateError(QStringLiteral("HOME 경로를 찾을 수 없습니다."));
    return *home;
}

// $XDG_CONFIG_HOME/autostart; a relative or empty XDG_CONFIG_HOME is ignored
// as the base-directory rules require, leaving $HOME/.config.
QString xdgAutostartFolder(const Environment &environment)
{
    const std::optional<QString> configHome = environment.variable(QStringLiteral("XDG_CONFIG_HOME"));
    if (configHome && QDir::isAbsolutePath(*configHome))
        return *configHome + QStringLiteral("/autostart");
    // HOME is needed only on this path: with XDG_CONFIG_HOME set to "/data/cfg" the result is
    // "/data/cfg/autostart" even when HOME is unset.
    return requiredHome(environment) + QStringLiteral("/.config/autostart");
}

} // namespace

ReceiverHomePageState::AutoStartMechanism ReceiverHomePageState::nativeAutoStartMechanism()
{
#ifdef Q_OS_MACOS
    return AutoStartMechanism::MacLaunchAgent;
#else
    return AutoStartMechanism::XdgAutostartEntry;
#endif
}

QCoro::Task<> ReceiverHomePageState::setAutoStart(bool enabled)
{
    // The page may be destroyed while this coroutine is suspended. The guard lives in the
    // coroutine's own frame and has to be asked after a co_await before a member is touched.
    const LifetimeGuard alive = guard();
    std::optional<QString> failure;
    try {
        co_await applyAutoStart(enabled);
        if (!alive)
            co_return;
        // A local pointer, so that setBoolean, after the wait for open(), does not read m_platform
        // through a page that may be gone.
        PreferencesStore *store = m_platform.preferences;
        co_await store->open();
        co_await store->setBoolean(QStringLiteral("auto_start"), enabled);
    } catch (const std::exception &error) {
        failure = kFailurePrefix + errorText(error);
    }
    if (!alive)
        co_return;
    // The switch keeps its old position on failure: autoStartEnabled is left alone.
    if (failure) {
        log(*failure);
        if (mounted())
            setState([&] { statusErrorText = failure; });
        co_return;
    }
    if (!mounted())
        co_return;
    setState([&] { autoStartEnabled = enabled; });
    log(enabled ? QStringLiteral("자동 시작 등록 완료") : QStringLiteral("자동 시작 해제 완료"));
}

QCoro::Task<> ReceiverHomePageState::applyAutoStart(bool enabled)
{
    if (autoStartMechanism == AutoStartMechanism::MacLaunchAgent)
        co_await applyMacAutoStart(enabled);
    else
        co_await applyXdgAutoStart(enabled);
}

QCoro::Task<> ReceiverHomePageState::applyMacAutoStart(bool enabled)
{
    // The launch agent's failure only decides that the login item is tried.
    const LifetimeGuard alive = guard();
    // C++ allows no co_await inside a catch handler, so the handler only sets this flag and the
    // fallback runs after it.
    bool agentFailed = false;
    try {
        co_await applyMacLaunchAgentAutoStart(enabled);
    } catch (const std::exception &) {
        agentFailed = true;
    }
    if (agentFailed && alive)
        co_await applyMacLoginItemAutoStart(enabled);
}

QCoro::Task<> ReceiverHomePageState::applyMacLaunchAgentAutoStart(bool enabled)
{
    const Environment &environment = *m_platform.environment;
    const QString folder = requiredHome(environment) + QStringLiteral("/Library/LaunchAgents");
    createDirectories(folder);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kAutoStartLabel) + QStringLiteral(".plist");
    if (enabled)
        writeWholeFile(file, launchAgentPropertyList(launchAgentProgramArguments(environment.executablePath())));
    else
        removeFileIfPresent(file);
    co_return;
}

QCoro::Task<> ReceiverHomePageState::applyMacLoginItemAutoStart(bool enabled)
{
    // Members are read only before the co_await below, so this method needs no lifetime guard.
    const QString executable = m_platform.environment->executablePath();
    const QString path = macAppBundlePath(executable).value_or(executable);
    // Built before the co_await: GCC 12 cannot keep a braced list across it.
    QStringList arguments{QStringLiteral("-e"), loginItemScript(enabled, path)};
    const ProcessResult result = co_await m_platform.processes->run(QStringLiteral("osascript"), std::move(arguments));
    // A non-zero exit code becomes an exception, which passes through applyMacAutoStart and ends
    // as the failure setAutoStart reports.
    if (result.exitCode != 0)
        throw StateError(result.standardError.trimmed());
}

QCoro::Task<> ReceiverHomePageState::applyXdgAutoStart(bool enabled)
{
    const Environment &environment = *m_platform.environment;
    const QString folder = xdgAutostartFolder(environment);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kAutoStartLabel) + QStringLiteral(".desktop");
    if (enabled) {
        // Installed, the entry runs what the launcher runs; from a build tree, that very executable.
        const QString executable = environment.executablePath();
        const std::optional<QString> installedEntry = installedDesktopEntryPath(executable);
        // Having a path for the installed entry is not enough: unless a file is really there, the
        // entry runs the bare executable.
        const bool installed = installedEntry && existsAsNonDirectory(*installedEntry);
        const QString command = installed ? installedCommand(executable, environment.variable(QStringLiteral("PATH"))) : executable;
        createDirectories(folder);
        writeWholeFile(file, autostartDesktopEntry(command, installed));
    } else {
        removeFileIfPresent(file);
    }
    co_return;
}

} // namespace corvane
