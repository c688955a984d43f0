/*
 * Defines the desktop logging category, with debug messages off by default.
 */
#include "desktop/desktop_logging.h"

namespace corvane {

Q_LOGGING_CATEGORY(lcDesktop, "corvane.desktop", QtInfoMsg)

} // namespace corvane
