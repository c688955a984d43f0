/*
 * Chooses the user-visible sentence for a transfer's outcome, direction or progress by picking a
 * text-table key and filling its named placeholders. The functions keep no state: the language
 * comes in with the AppText argument. In each switch, Failed breaks out to the code after it,
 * where the cause is first turned into a phrase by failureReasonText and then inserted as the
 * reason.
 */
#include "core/transfer_texts.h"

namespace corvane {

namespace {

// Plain digits without grouping, whatever the locale: 1200 gives "1200".
QString number(qsizetype value)
{
    return QString::number(value);
}

} // namespace

QString failureReasonText(const TransferFailure &failure, const AppText &text)
{
    // Only the cause is shown; failure.detail is the error's own untranslated text and stays out
    // of the interface.
    return text(failureCauseKey(failure.cause));
}

QString sendRunEndingText(const SendRunEnding &ending, const AppText &text)
{
    const QString phone = ending.peer.label();
    switch (ending.result) {
    // The file is named only when the run had one file and it went. With two files of which one
    // was gone, the counts are 2 and 1, and lastFileName could be the missing one, so the counted
    // text is used.
    case TransferResult::Done:
        // Files that were gone when their turn came are not counted as sent.
        if (ending.fileCount == 1 && ending.sentCount == 1)
            return text(QStringLiteral("sentOneFile"), {{QStringLiteral("name"), ending.lastFileName}, {QStringLiteral("phone"), phone}});
        // Three files with one gone give a count of 2; a single file that was gone gives 0.
        return text(QStringLiteral("sentFiles"), {{QStringLiteral("count"), number(ending.sentCount)}, {QStringLiteral("phone"), phone}});
    case TransferResult::Cancelled:
        // Both counts are passed so the text can tell how far the run got before it was cancelled.
        return text(QStringLiteral("sendCancelledEnding"), {{QStringLiteral("phone"), phone},
                                                             {QStringLiteral("sent"), number(ending.sentCount)},
                                                             {QStringLiteral("count"), number(ending.fileCount)}});
    case TransferResult::Failed:
        break;
    }
    // A failed run that carries no failure is explained with the default cause, SendFailed.
    const QString reason = failureReasonText(ending.failure.value_or(TransferFailure{}), text);
    return text(QStringLiteral("sendFailedEnding"), {{QStringLiteral("phone"), phone},
                                                      {QStringLiteral("reason"), reason},
                                                      {QStringLiteral("sent"), number(ending.sentCount)},
                                                      {QStringLiteral("count"), number(ending.fileCount)}});
}

QString receiveEndingText(const TransferEvent &event, const AppText &text)
{
    switch (event.result) {
    case TransferResult::Done:
        // Empty tells the caller there is no ending line to show for a saved file.
        return QString();
    case TransferResult::Cancelled:
        return text(QStringLiteral("receiveCancelledEnding"), {{QStringLiteral("name"), event.fileName}});
    case TransferResult::Failed:
        break;
    }
    return text(QStringLiteral("receiveFailedEnding"),
                {{QStringLiteral("name"), event.fileName},
                 {QStringLiteral("reason"), failureReasonText(event.failure.value_or(TransferFailure{}), text)}});
}

QString historyResultText(const TransferEvent &event, const AppText &text)
{
    switch (event.result) {
    case TransferResult::Done:
        // Unlike receiveEndingText, success has a text here, since the history column shows a
        // result for it too.
        return text(QStringLiteral("historyDone"));
    case TransferResult::Cancelled:
        return text(QStringLiteral("historyCancelled"));
    case TransferResult::Failed:
        break;
    }
    return text(QStringLiteral("historyFailed"),
                {{QStringLiteral("reason"), failureReasonText(event.failure.value_or(TransferFailure{}), text)}});
}

QString historyDirectionText(TransferDirection direction, const AppText &text)
{
    return text(direction == TransferDirection::Received ? QStringLiteral("historyReceived") : QStringLiteral("historySent"));
}

QString sendProgressFileText(const QString &fileName, int index, int count, const AppText &text)
{
    // index counts from 0 and is shown from 1: index 1 with count 3 reads as 2 of 3.
    return text(QStringLiteral("sendProgressFile"), {{QStringLiteral("name"), fileName},
                                                     {QStringLiteral("index"), number(index + 1)},
                                                     {QStringLiteral("count"), number(count)}});
}

} // namespace corvane
