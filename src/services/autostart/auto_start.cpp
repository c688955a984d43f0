/*
 * Turns start at login on or off by writing or deleting a registration, then brings the stored
 * setting, the switch and the activity log in line with the outcome. A change enters through
 * set(), which awaits apply(); that takes the macOS or the XDG path according to m_mechanism, and
 * failures travel back to set() as exceptions. m_enabled follows only after both the registration
 * and the storing have succeeded. Coroutines that touch members after a co_await take a
 * LifetimeGuard beforehand, because the object may be destroyed while they are suspended.
 */
#include "services/autostart/auto_start.h"

#include "core/application_id.h"
#include "core/log_text.h"
#include "core/settings.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/process_runner.h"
#include "services/activity_log.h"
#include "services/autostart/auto_start_rules.h"
#include "services/error_line.h"
#include "storage/file_operations.h"

#include <QDir>

namespace corvane {

namespace {

QString requiredHome(const Environment &environment)
{
    const std::optional<QString> home = environment.variable(QStringLiteral("HOME"));
    // An empty HOME counts as missing; the folders built from it would otherwise start at the
    // root, as in /.config/autostart.
    if (!home || home->isEmpty())
        throw StateError(logtext::homeNotFound());
    return *home;
}

// $XDG_CONFIG_HOME/autostart; a relative or empty XDG_CONFIG_HOME is ignored
// as the base-directory rules require, leaving $HOME/.config.
QString xdgAutostartFolder(const Environment &environment)
{
    const std::optional<QString> configHome = environment.variable(QStringLiteral("XDG_CONFIG_HOME"));
    // HOME is looked at only when this test fails, so an absolute XDG_CONFIG_HOME is enough
    // without it.
    if (configHome && QDir::isAbsolutePath(*configHome))
        return *configHome + QStringLiteral("/autostart");
    return requiredHome(environment) + QStringLiteral("/.config/autostart");
}

} // namespace

AutoStart::Mechanism AutoStart::nativeMechanism()
{
#ifdef Q_OS_MACOS
    return Mechanism::MacLaunchAgent;
#else
    return Mechanism::XdgAutostartEntry;
#endif
}

AutoStart::AutoStart(Settings &settings, const Environment &environment, ProcessRunner &processes, ActivityLog &log,
                     ErrorLine &errorLine, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_environment(environment)
    , m_processes(processes)
    , m_log(log)
    , m_errorLine(errorLine)
{
}

AutoStart::~AutoStart() = default;

void AutoStart::restore(bool enabled)
{
    m_enabled = enabled;
    Q_EMIT changed();
}

QCoro::Task<> AutoStart::set(bool enabled)
{
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        co_await apply(enabled);
        if (!alive)
            co_return;
        // Storing comes second, so a registration that throws leaves the stored setting as it was.
        co_await m_settings.setAutoStart(enabled);
    } catch (const std::exception &error) {
        failure = logtext::autoStartFailed(errorText(error));
    }
    // Needed after success and after a caught exception alike: either can arrive once the object
    // is gone, and everything below uses members.
    if (!alive)
        co_return;
    // The switch keeps its old position on failure: m_enabled is left alone.
    if (failure) {
        m_log.append(*failure);
        m_errorLine.show(*failure);
        co_return;
    }
    m_enabled = enabled;
    Q_EMIT changed();
    m_log.append(enabled ? logtext::autoStartRegistered() : logtext::autoStartRemoved());
}

QCoro::Task<> AutoStart::apply(bool enabled)
{
    if (m_mechanism == Mechanism::MacLaunchAgent)
        co_await applyMac(enabled);
    else
        co_await applyXdg(enabled);
}

QCoro::Task<> AutoStart::applyMac(bool enabled)
{
    // The launch agent's failure only decides that the login item is tried.
    const LifetimeGuard alive = m_lifetime.guard();
    // The flag carries the failure out of the handler, since C++ allows no co_await inside a catch
    // block.
    bool agentFailed = false;
    try {
        co_await applyMacLaunchAgent(enabled);
    } catch (const std::exception &) {
        agentFailed = true;
    }
    if (agentFailed && alive)
        co_await applyMacLoginItem(enabled);
}

QCoro::Task<> AutoStart::applyMacLaunchAgent(bool enabled)
{
    const Environment &environment = m_environment;
    const QString folder = requiredHome(environment) + QStringLiteral("/Library/LaunchAgents");
    createDirectories(folder);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kAutoStartLabel) + QStringLiteral(".plist");
    if (enabled)
        writeWholeFile(file, launchAgentPropertyList(launchAgentProgramArguments(environment.executablePath())));
    else
        removeFileIfPresent(file);
    // Nothing is awaited here; co_return makes the function a coroutine, so that an exception is
    // kept in the task and surfaces at the caller's co_await.
    co_return;
}

QCoro::Task<> AutoStart::applyMacLoginItem(bool enabled)
{
    const QString executable = m_environment.executablePath();
    // An executable at /Applications/A.app/Contents/MacOS/a is registered as /Applications/A.app;
    // one outside a bundle keeps its own path.
    const QString path = macAppBundlePath(executable).value_or(executable);
    // Built before the co_await: GCC 12 cannot keep a braced list across it.
    QStringList arguments{QStringLiteral("-e"), loginItemScript(enabled, path)};
    const ProcessResult result = co_await m_processes.run(QStringLiteral("osascript"), std::move(arguments));
    // A script error shows only in the exit code, so it is turned into an exception here for set()
    // to report with osascript's own message.
    if (result.exitCode != 0)
        throw StateError(result.standardError.trimmed());
}

QCoro::Task<> AutoStart::applyXdg(bool enabled)
{
    const Environment &environment = m_environment;
    const QString folder = xdgAutostartFolder(environment);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kApplicationId) + QStringLiteral(".desktop");
    // The entry of earlier versions goes first, so that no login starts two,
    // and before the new one is written (the two names differ in case only).
    removeFileIfPresent(folder + QLatin1Char('/') + QLatin1String(kAutoStartLabel) + QStringLiteral(".desktop"));
    if (enabled) {
        // Installed, the entry runs what the launcher runs; from a build tree, that very executable.
        const QString executable = environment.executablePath();
        const std::optional<QString> installedEntry = installedDesktopEntryPath(executable);
        // A bin folder alone does not prove an installation: the desktop entry must exist too.
        // Without it, even an executable in /usr/bin is registered by its full path.
        const bool installed = installedEntry && existsAsNonDirectory(*installedEntry);
        const QString command = installed ? installedCommand(executable, environment.variable(QStringLiteral("PATH"))) : executable;
        // Created only when enabling, so that switching off does not leave a new empty folder
        // behind.
        createDirectories(folder);
        writeWholeFile(file, autostartDesktopEntry(command));
    } else {
        removeFileIfPresent(file);
    }
    co_return;
}

} // namespace corvane
