/*
 * Holds the state of the one transfer on display and emits changed() after an update.
 * showBluetooth() and showUpload() overwrite that state whole; each sets its own key, a peer id or
 * an upload number, and resets the other, so at most one is set. The conditional clears compare
 * against that key, so a transfer that ends cannot wipe the display of another that wrote after
 * it.
 */
#include "services/receive/incoming_progress.h"

#include "storage/incoming_transfer.h"

namespace corvane {

IncomingProgress::IncomingProgress(QObject *parent)
    : QObject(parent)
{
}

void IncomingProgress::showBluetooth(const QString &peerId, const IncomingTransfer &transfer)
{
    m_peerId = peerId;
    m_upload.reset();
    m_fileName = transfer.name();
    m_transport = IncomingTransport::BluetoothPackets;
    m_totalBytes = transfer.announcedSize();
    m_receivedBytes = transfer.receivedBytes();
    m_skipped = transfer.skipped();
    m_progress = transfer.progress();
    Q_EMIT changed();
}

void IncomingProgress::showUpload(quint64 upload, const QString &name, qint64 total, qint64 received)
{
    m_peerId.reset();
    m_upload = upload;
    m_fileName = name;
    m_transport = IncomingTransport::WifiUpload;
    m_totalBytes = total;
    m_receivedBytes = received;
    m_skipped = false;
    // A total of 0 stands for an unknown length and gives 0 instead of a division by zero; 300 of
    // 1200 bytes gives 0.25.
    m_progress = total != 0 ? static_cast<double>(received) / static_cast<double>(total) : 0.0;
    Q_EMIT changed();
}

void IncomingProgress::finish()
{
    m_peerId.reset();
    m_upload.reset();
    // Stays at 1 after a save, where clear() puts it back to 0.
    m_progress = 1;
    m_fileName.reset();
    m_transport.reset();
    m_totalBytes = 0;
    m_skipped = false;
    Q_EMIT changed();
}

void IncomingProgress::clear()
{
    m_peerId.reset();
    m_upload.reset();
    m_receivedBytes = 0;
    m_fileName.reset();
    m_transport.reset();
    m_totalBytes = 0;
    m_skipped = false;
    m_progress = 0;
    Q_EMIT changed();
}

void IncomingProgress::clearIfShowing(const QString &peerId)
{
    // An empty optional never equals a plain id, so nothing happens while an upload, or nothing,
    // is on display.
    if (m_peerId == peerId)
        clear();
}

void IncomingProgress::clearIfShowingUpload(quint64 upload)
{
    if (m_upload == upload)
        clear();
}

void IncomingProgress::resetProgress()
{
    m_progress = 0;
    Q_EMIT changed();
}

} // namespace corvane
