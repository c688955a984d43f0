#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

namespace corvane {

class ActivityLog;

// Waits for the write of a setting: a store that cannot write is logged
// (logtext::settingStoreFailed) and stops nothing.
QCoro::Task<> storeOrLog(QCoro::Task<> write, QPointer<ActivityLog> log);

} // namespace corvane
