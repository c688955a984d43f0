#include "services/folder/save_folder.h"

#include "core/log_text.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/stored_setting.h"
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

QCoro::Task<QString> SaveFolder::prepare(QString folder)
{
    try {
        prepareSaveFolderOnDisk(folder, m_clock);
        co_return folder;
    } catch (const std::exception &error) {
        const QString temporary = temporaryPath();
        prepareSaveFolderOnDisk(temporary, m_clock);
        m_log.append(logtext::saveFolderUnreachable(errorText(error)));
        m_log.append(logtext::temporarySaveFolderUsed(temporary));
        co_return temporary;
    }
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
