#pragma once

#include "platform/ble.h"
#include "platform/lifetime.h"
#include "transfer/ble_link.h"
#include "transfer/handshake_record.h"

#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

class ActivityLog;
class PhoneScanner;
class TransferModeSwitch;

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

    SendJob(BleCentral &central, PhoneScanner &scanner, const TransferModeSwitch &mode, ActivityLog &log, Setup setup,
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
    Result result() const { return m_result; }

    // Ends the run after the packet or block in flight.
    void cancel();
    // Runs to its end, the link released; never raises.
    QCoro::Task<> run();

Q_SIGNALS:
    void changed();
    void cancelRequested();

private:
    void updateProgress(qint64 bytes);
    void completeProgressIfFinished();
    // Raises CancelledError once the run was cancelled.
    void throwIfCancelled() const;
    QCoro::Task<> sendSingleFile(RemoteCharacteristic characteristic, QString file, int packetSize);
    QCoro::Task<std::optional<WifiHttpTarget>> readWifiHttpTarget(RemoteCharacteristic characteristic);
    QCoro::Task<> sendFileOverWifiHttp(QString file, WifiHttpTarget target);
    QCoro::Task<bool> trySendFileOverWifiHttp(QString file, WifiHttpTarget target);

    BleCentral &m_central;
    PhoneScanner &m_scanner;
    const TransferModeSwitch &m_mode;
    ActivityLog &m_log;
    const Setup m_setup;
    qint64 m_sentBytes = 0;
    double m_progress = 0.0;
    bool m_cancelled = false;
    Result m_result = Result::Running;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
