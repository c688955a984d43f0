#pragma once

#include "core/app_text.h"
#include "core/transfer_event.h"

#include <QString>

namespace corvane {

// What a failure means, in the interface language ("the connection was lost").
QString failureReasonText(const TransferFailure &failure, const AppText &text);

// The line a finished send run leaves under the progress block, and its
// notification: "3 files sent to Galaxy (1234)", or how it failed or was cancelled.
QString sendRunEndingText(const SendRunEnding &ending, const AppText &text);

// The same line for a received file that failed or was cut off; empty for one that was saved.
QString receiveEndingText(const TransferEvent &event, const AppText &text);

// The result column of the history: "Done", "Failed: reason", "Cancelled".
QString historyResultText(const TransferEvent &event, const AppText &text);

// "Received" or "Sent".
QString historyDirectionText(TransferDirection direction, const AppText &text);

// The progress block's line while a send runs: "photo.jpg · 2 of 3".
QString sendProgressFileText(const QString &fileName, int index, int count, const AppText &text);

} // namespace corvane
