#pragma once

#include <QLoggingCategory>

namespace corvane {

// Desktop integration: notifications, file manager, the one instance.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

} // namespace corvane
