/*
 * Names a transfer mode; a value other than Fast gives "standard".
 */
#include "core/transfer_mode.h"

namespace corvane {

QString transferModeWord(TransferMode mode)
{
    return mode == TransferMode::Fast ? QStringLiteral("fast") : QStringLiteral("standard");
}

} // namespace corvane
