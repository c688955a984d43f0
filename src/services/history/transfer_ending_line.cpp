/*
 * Holds the last ending worth a line and drops it when a single-shot timer runs out.
 */
#include "services/history/transfer_ending_line.h"

namespace corvane {

TransferEndingLine::TransferEndingLine(QObject *parent)
    : QObject(parent)
{
    m_passing.setSingleShot(true);
    m_passing.setInterval(kShownFor);
    connect(&m_passing, &QTimer::timeout, this, [this] {
        m_ending.reset();
        Q_EMIT changed();
    });
}

void TransferEndingLine::showSendRun(const SendRunEnding &ending)
{
    show(ending);
}

void TransferEndingLine::showReceived(const TransferEvent &event)
{
    if (event.direction == TransferDirection::Received && event.result != TransferResult::Done)
        show(event);
}

void TransferEndingLine::show(Ending ending)
{
    m_ending = std::move(ending);
    // Starting a running timer begins its time again: an ending shown 4 s after another stays
    // until 10 s, not 6 s.
    m_passing.start();
    Q_EMIT changed();
}

} // namespace corvane
