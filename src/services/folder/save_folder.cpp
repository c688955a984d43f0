/*
 * Tracks the folder the user wants apart from the one files go to, and falls back to the temporary
 * folder when the wanted one cannot be prepared. want() or adopt() sets the wanted folder; load()
 * and ensure() put it through prepare(), which leaves the disk work to prepareOnDisk(). load()
 * only returns its result, and m_path waits for settle(), while ensure() updates m_path itself.
 * m_path and m_temporary change together in show(), so changed() reports a matching pair.
 */
#include "services/folder/save_folder.h"

#include "core/log_text.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "platform/clock.h"
#include "services/stored_setting.h"
#include "storage/disk_job.h"
#include "storage/save_folder_paths.h"

namespace corvane {

SaveFolder::SaveFolder(Settings &settings, const Environment &environment, const Clock &clock, ActivityLog &log, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_environment(environment)
    , m_clock(clock)
    , m_log(log)
{
}

SaveFolder::~SaveFolder() = default;

QString SaveFolder::defaultPath() const
{
    return defaultSaveFolderPath(m_environment);
}

QString SaveFolder::temporaryPath() const
{
    return temporarySaveFolderPath(m_environment);
}

void SaveFolder::want(const std::optional<QString> &stored)
{
    m_wanted = stored && !stored->isEmpty() ? *stored : defaultPath();
}

QCoro::Task<QString> SaveFolder::load(std::optional<QString> stored)
{
    // Copied before the wait, so the test below compares with the folder that was tried. With
    // nothing stored, a usable default folder differs from stored and is written to the settings.
    const QString candidate = m_wanted.value_or(defaultPath());
    const LifetimeGuard alive = m_lifetime.guard();
    const QString folder = co_await prepare(candidate);
    // The temporary folder stands in for this run only: the next start tries
    // the stored folder again.
    if (alive && folder == candidate && folder != stored)
        co_await storeOrLog(m_settings.setSaveFolder(folder), &m_log);
    co_return folder;
}

void SaveFolder::settle(const QString &folder)
{
    show(folder, folder != m_wanted.value_or(defaultPath()));
}

QCoro::Task<> SaveFolder::prepareOnDisk(QString folder)
{
    // The clock is this thread's: read here, not in the job.
    const qint64 now = m_clock.millisecondsSinceEpoch();
    const qint64 writeTest = m_clock.microsecondsSinceEpoch();
    // A sweep is due when none is on record for this folder or the last is at least
    // kPartialSaveMaximumAge old. The record is written only after the job succeeds, so a failed
    // preparation leaves the sweep due.
    const auto last = m_lastSweeps.find(folder);
    // A full listing of the folder: not for every file that arrives.
    const bool sweep = last == m_lastSweeps.end()
                       || now - last->second >= std::chrono::duration_cast<std::chrono::milliseconds>(kPartialSaveMaximumAge).count();
    const LifetimeGuard alive = m_lifetime.guard();
    std::function<bool()> job = [folder, writeTest, sweep] {
        prepareSaveFolderOnDisk(folder, writeTest, sweep);
        return true;
    };
    co_await onDiskThread(std::move(job));
    if (alive && sweep)
        m_lastSweeps[folder] = now;
}

QCoro::Task<QString> SaveFolder::prepare(QString folder)
{
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        co_await prepareOnDisk(folder);
        co_return folder;
    } catch (const std::exception &error) {
        // C++ allows no co_await in a catch handler, so the text is kept and the temporary folder
        // is tried after the block.
        failure = errorText(error);
    }
    if (!alive)
        throw StateError(QStringLiteral("The save folder is gone"));
    const QString temporary = temporaryPath();
    // If this fails too, its exception goes to the caller and neither log line below is written.
    co_await prepareOnDisk(temporary);
    if (!alive)
        throw StateError(QStringLiteral("The save folder is gone"));
    m_log.append(logtext::saveFolderUnreachable(*failure));
    m_log.append(logtext::temporarySaveFolderUsed(temporary));
    co_return temporary;
}

QCoro::Task<QString> SaveFolder::ensure()
{
    const LifetimeGuard alive = m_lifetime.guard();
    const QString candidate = m_wanted.value_or(defaultPath());
    const QString result = co_await prepare(candidate);
    if (!alive)
        co_return result;
    const bool temporary = result != candidate;
    if (result != m_path || temporary != m_temporary) {
        if (!temporary && result != m_path)
            co_await storeOrLog(m_settings.setSaveFolder(result), &m_log);
        if (alive)
            show(result, temporary);
    }
    co_return result;
}

void SaveFolder::adopt(const QString &wanted, const QString &prepared)
{
    m_wanted = wanted;
    show(prepared, prepared != wanted);
}

void SaveFolder::show(const QString &path, bool temporary)
{
    m_path = path;
    m_temporary = temporary;
    Q_EMIT changed();
}

} // namespace corvane
