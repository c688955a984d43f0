#pragma once

#include "core/incoming_transport.h"

#include <QObject>
#include <QString>

#include <optional>

namespace corvane {

class IncomingTransfer;

// The incoming transfer on display. Bluetooth transfers and uploads run side
// by side; the display shows whichever wrote last.
class IncomingProgress final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomingProgress)
public:
    explicit IncomingProgress(QObject *parent = nullptr);

    // None while nothing arrives.
    const std::optional<QString> &fileName() const { return m_fileName; }
    std::optional<IncomingTransport> transport() const { return m_transport; }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 receivedBytes() const { return m_receivedBytes; }
    // The file on display is macOS metadata, dropped on arrival.
    bool skipped() const { return m_skipped; }
    // Fraction received, 0..1 or beyond when more came than announced.
    double progress() const { return m_progress; }

    // peerId's transfer wrote last.
    void showBluetooth(const QString &peerId, const IncomingTransfer &transfer);
    // The upload numbered upload wrote last.
    void showUpload(quint64 upload, const QString &name, qint64 total, qint64 received);
    // The file on display has been saved: complete, and nothing on display.
    void finish();
    // Nothing on display.
    void clear();
    // Nothing on display if peerId's transfer was.
    void clearIfShowing(const QString &peerId);
    // Nothing on display if that upload was.
    void clearIfShowingUpload(quint64 upload);
    // Receiving starts afresh.
    void resetProgress();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_fileName;
    std::optional<IncomingTransport> m_transport;
    qint64 m_totalBytes = 0;
    qint64 m_receivedBytes = 0;
    bool m_skipped = false;
    double m_progress = 0.0;
    // The phone whose transfer is on display; none for an upload.
    std::optional<QString> m_peerId;
    // The upload on display, by its number; none for a Bluetooth transfer.
    std::optional<quint64> m_upload;
};

} // namespace corvane
