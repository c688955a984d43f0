#pragma once

#include "platform/lifetime.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>

namespace corvane {

class ActivityLog;
class Clock;
class Environment;
class Settings;

// The workspace (save) folder: the one the user wants (stored, default or
// chosen), and the one files go to, which is the temporary folder while the
// wanted one cannot be written. The temporary folder is never stored.
class SaveFolder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaveFolder)
public:
    SaveFolder(Settings &settings, const Environment &environment, const Clock &clock, ActivityLog &log, QObject *parent = nullptr);
    ~SaveFolder() override;

    // Where files go; none until the load has resolved it.
    const std::optional<QString> &path() const { return m_path; }
    // path() is the temporary folder standing in for the wanted one.
    bool isTemporary() const { return m_temporary; }

    QString defaultPath() const;
    // Raises FileSystemError when the system names no usable temporary folder.
    QString temporaryPath() const;

    // The stored folder (or the default, for none or an empty one), from now
    // on the wanted folder.
    void want(const std::optional<QString> &stored);
    // At load: resolves the wanted folder and stores it unless the temporary
    // folder had to stand in or it is stored already; gives the folder that
    // settle() then takes.
    QCoro::Task<QString> load(std::optional<QString> stored);
    // Files go to folder from now on: the wanted one, or the temporary one
    // standing in for it.
    void settle(const QString &folder);
    // folder created and proven writable, or else the temporary folder (both
    // logged); raises when neither can be used. The disk work runs off the
    // event loop; stale partial saves are swept out of a folder the first
    // time it is prepared and then at most hourly, by the clock.
    QCoro::Task<QString> prepare(QString folder);
    // The wanted folder again, every time: where the next file goes.
    QCoro::Task<QString> ensure();
    // The user chose wanted; prepared is where files go for now.
    void adopt(const QString &wanted, const QString &prepared);

Q_SIGNALS:
    void changed();

private:
    void show(const QString &path, bool temporary);
    // Creates and tests folder on a thread of the pool, sweeping it when due.
    QCoro::Task<> prepareOnDisk(QString folder);

    Settings &m_settings;
    const Environment &m_environment;
    const Clock &m_clock;
    ActivityLog &m_log;
    std::optional<QString> m_wanted;
    std::optional<QString> m_path;
    bool m_temporary = false;
    // When each folder was last swept of stale partial saves (ms since epoch).
    std::map<QString, qint64> m_lastSweeps;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
