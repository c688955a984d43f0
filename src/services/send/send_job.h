#pragma once

#include "core/transfer_event.h"
#include "platform/ble.h"
#include "platform/lifetime.h"
#include "transfer/ble_link.h"
#include "core/transfer_mode.h"
#include "transfer/handshake_record.h"

#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace corvane {

class ActivityLog;
class PhoneScanner;

// One send run to one phone: its files (fixed when it starts), its link
// (connected, then released on every path), its progress, Cancel and result.
class SendJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendJob)
public:
    enum class Result { Running, Sent, Failed, Cancelled };

    struct Setup
    {
        DiscoveredPhone phone;
        QString label; // the phone's label when the run started
        QStringList files; // in list order
        QList<qint64> fileSizes; // as measured at the start, one per file; 0 for a file that was gone
        qint64 totalBytes = 0;
        TransferTimeLimits limits;
    };

    // currentMode is asked as the run goes: a switch to standard during the
    // read of the phone's record still counts.
    SendJob(BleCentral &central, PhoneScanner &scanner, std::function<TransferMode()> currentMode, ActivityLog &log, Setup setup,
            QObject *parent = nullptr);
    ~SendJob() override;

    const DiscoveredPhone &phone() const { return m_setup.phone; }
    const QStringList &files() const { return m_setup.files; }
    qint64 totalBytes() const { return m_setup.totalBytes; }
    // Never above totalBytes(), and one short of it until a file completes the run.
    qint64 sentBytes() const { return m_sentBytes; }
    // sentBytes() / totalBytes(), 0..1; 0 for nothing to send.
    double progress() const { return m_progress; }
    bool isCancelled() const { return m_cancelled; }
    // The file going out now, 0-based, and its name ("photo.jpg").
    int currentFileIndex() const { return m_currentIndex; }
    QString currentFileName() const;
    Result result() const { return m_result; }

    // Ends the run after the packet or block in flight.
    void cancel();
    // Runs to its end, the link released; never raises.
    QCoro::Task<> run();

Q_SIGNALS:
    void changed();
    void cancelRequested();
    // Each file the run went out with, done, failed or cancelled; the files
    // after one that failed or was cancelled were never tried and get none.
    void fileFinished(const corvane::TransferEvent &event);
    // Once, at the end of the run, after the link was released.
    void runFinished(const corvane::SendRunEnding &ending);

private:
    TransferPeer peer() const;
    void updateProgress(qint64 bytes);
    void completeProgressIfFinished();
    // Raises CancelledError once the run was cancelled.
    void throwIfCancelled() const;
    void finishFile(const QString &file, TransferResult result, std::optional<TransferFailure> failure = std::nullopt);
    QCoro::Task<> sendSingleFile(RemoteCharacteristic characteristic, QString file, int packetSize);
    QCoro::Task<std::optional<WifiHttpTarget>> readWifiHttpTarget(RemoteCharacteristic characteristic);
    QCoro::Task<> sendFileOverWifiHttp(QString file, WifiHttpTarget target);
    QCoro::Task<bool> trySendFileOverWifiHttp(QString file, WifiHttpTarget target);

    BleCentral &m_central;
    PhoneScanner &m_scanner;
    std::function<TransferMode()> m_currentMode;
    ActivityLog &m_log;
    const Setup m_setup;
    qint64 m_sentBytes = 0;
    double m_progress = 0.0;
    bool m_cancelled = false;
    int m_currentIndex = 0;
    TransferMode m_runMode = TransferMode::Standard; // the way the files go: fast only with the phone's target
    int m_sentCount = 0;
    int m_finishedCount = 0; // sent, or left out as gone
    Result m_result = Result::Running;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
