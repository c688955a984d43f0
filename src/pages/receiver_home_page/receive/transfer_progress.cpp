/*
 * Derives the progress block's active flag, bar value, status and label from the page state's send
 * and receive fields, and the receive tab's error line with them. In the four transferProgress
 * queries a running send outranks an incoming transfer. Nothing here changes state, so widgets can
 * ask again after each changed() signal.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "core/file_size_formatter.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// "25% · 50 B / 200 B": the percentage clamped to 0..100 and rounded half away
// from zero; the counts as given.
QString progressLabel(qint64 done, qint64 total)
{
    // A zero total is caught first because 0/0 would give NaN, which cannot be rounded to a
    // percentage. With 1 of 3 bytes done the value is 33.33 and the label shows 33%.
    const double percent = total == 0 ? 0.0 : std::clamp(static_cast<double>(done) / static_cast<double>(total) * 100.0, 0.0, 100.0);
    return QStringLiteral("%1% · %2 / %3")
        .arg(static_cast<qint64>(std::round(percent)))
        .arg(formatBytes(done), formatBytes(total));
}

} // namespace

bool ReceiverHomePageState::transferProgressActive() const
{
    return isSending || (incomingFileName && incomingTotalBytes >= 1);
}

double ReceiverHomePageState::transferProgressValue() const
{
    if (isSending)
        return sendProgressValue;
    if (!incomingFileName || incomingTotalBytes < 1)
        return 0.0;
    return std::clamp(receiveProgress, 0.0, 1.0);
}

QString ReceiverHomePageState::transferProgressStatus() const
{
    const AppText text = t();
    if (isSending)
        return text(QStringLiteral("sendingToPhone"));
    if (!incomingFileName)
        return text(QStringLiteral("waitingTransfer"));
    // Bluetooth is the fallback for every transport text other than "fast", the empty initial one
    // included.
    if (incomingTransport == QLatin1String("fast"))
        return text(QStringLiteral("receivingByWifi"));
    return text(QStringLiteral("receivingByBluetooth"));
}

QString ReceiverHomePageState::transferProgressLabel() const
{
    if (isSending)
        return sendProgressLabel();
    if (!incomingFileName || incomingTotalBytes < 1)
        return progressLabel(0, 0);
    return receiveProgressLabel();
}

QString ReceiverHomePageState::receiveProgressLabel() const
{
    // The count is capped as well as the percentage: 210 received of 200 reads as 200 B / 200 B.
    return progressLabel(std::min<qint64>(incomingReceivedBytes, incomingTotalBytes), incomingTotalBytes);
}

std::optional<QString> ReceiverHomePageState::receiveErrorLine() const
{
    // A reported error hides the note about the temporary folder until it is cleared.
    if (statusErrorText)
        return statusErrorText;
    if (saveFolderIsTemporary && saveFolderPath)
        return t()(QStringLiteral("savingToTemporaryFolder"), {{QStringLiteral("path"), *saveFolderPath}});
    return std::nullopt;
}

QString ReceiverHomePageState::sendProgressLabel() const
{
    return progressLabel(sendSentBytes, sendTotalBytes);
}

} // namespace corvane
