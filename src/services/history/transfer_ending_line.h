#pragma once

#include "core/transfer_event.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>
#include <variant>

namespace corvane {

// How the last transfer ended, for the line under the progress block: a send
// run (whatever its end), or a received file that failed or was cut off. It
// passes after a few seconds.
class TransferEndingLine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferEndingLine)
public:
    static constexpr std::chrono::seconds kShownFor{6};
    using Ending = std::variant<SendRunEnding, TransferEvent>;

    explicit TransferEndingLine(QObject *parent = nullptr);

    const std::optional<Ending> &ending() const { return m_ending; }
    void showSendRun(const SendRunEnding &ending);
    // Only a failed or cancelled file has a line; a saved one is on the recent list.
    void showReceived(const TransferEvent &event);

Q_SIGNALS:
    void changed();

private:
    void show(Ending ending);

    std::optional<Ending> m_ending;
    QTimer m_passing;
};

} // namespace corvane
