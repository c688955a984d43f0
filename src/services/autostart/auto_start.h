#pragma once

#include "platform/lifetime.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace corvane {

class ActivityLog;
class Environment;
class ErrorLine;
class ProcessRunner;
class Settings;

// Start at login: the switch's state (stored under auto_start) and the
// registration with the system behind it: an XDG autostart entry on Linux;
// on macOS a launch agent, or else a login item.
class AutoStart final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoStart)
public:
    enum class Mechanism { MacLaunchAgent, XdgAutostartEntry };
    static Mechanism nativeMechanism();

    AutoStart(Settings &settings, const Environment &environment, ProcessRunner &processes, ActivityLog &log, ErrorLine &errorLine,
              QObject *parent = nullptr);
    ~AutoStart() override;

    bool isEnabled() const { return m_enabled; }
    // The stored state, at load: nothing is registered or written.
    void restore(bool enabled);
    // The system's own mechanism by default; tests drive either one on any system.
    Mechanism mechanism() const { return m_mechanism; }
    void setMechanism(Mechanism mechanism) { m_mechanism = mechanism; }

    // Registers (or removes the registration), then stores the state. On
    // failure the switch keeps its old state and the error line says why.
    QCoro::Task<> set(bool enabled);
    QCoro::Task<> apply(bool enabled);
    QCoro::Task<> applyMac(bool enabled);
    QCoro::Task<> applyMacLaunchAgent(bool enabled);
    QCoro::Task<> applyMacLoginItem(bool enabled);
    QCoro::Task<> applyXdg(bool enabled);

Q_SIGNALS:
    void changed();

private:
    Settings &m_settings;
    const Environment &m_environment;
    ProcessRunner &m_processes;
    ActivityLog &m_log;
    ErrorLine &m_errorLine;
    Mechanism m_mechanism = nativeMechanism();
    bool m_enabled = false;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
