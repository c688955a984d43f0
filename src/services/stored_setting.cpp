/*
 * Awaits a task and turns a std::exception from it into a log entry, provided the log still exists
 * once the wait is over.
 */
#include "services/stored_setting.h"

#include "core/log_text.h"
#include "platform/errors.h"
#include "services/activity_log.h"

namespace corvane {

QCoro::Task<> storeOrLog(QCoro::Task<> write, QPointer<ActivityLog> log)
{
    std::optional<QString> failure;
    try {
        co_await std::move(write);
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (log && failure)
        log->append(logtext::settingStoreFailed(*failure));
}

} // namespace corvane
