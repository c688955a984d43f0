#pragma once

#include "core/transfer_event.h"
#include "platform/ble.h"
#include "platform/lifetime.h"
#include "transfer/ble_link.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

namespace corvane {

class ActivityLog;
class BluetoothRoles;
class FolderFiles;
class PhoneScanner;
class SendJob;
class TransferModeSwitch;

// Sending the selected files to a phone: one SendJob at a time, owned until
// it ends.
class Sender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sender)
public:
    Sender(BluetoothRoles &roles, PhoneScanner &scanner, FolderFiles &folderFiles, const TransferModeSwitch &mode, ActivityLog &log,
           QObject *parent = nullptr);
    ~Sender() override;

    // The running send; none between runs.
    const SendJob *job() const { return m_job.get(); }
    bool isSending() const { return m_job != nullptr; }

    // The time limits of the next send; tests shorten them.
    const TransferTimeLimits &limits() const { return m_limits; }
    void setLimits(const TransferTimeLimits &limits) { m_limits = limits; }

    // False, and said in the log, while no file is selected.
    bool checkSelection() const;
    // Sends the selected files, in list order, to phone; nothing while a
    // send runs. A file gone or closed to us is named and skipped by the run.
    QCoro::Task<> send(DiscoveredPhone phone);
    // Ends the running send after the packet or block in flight.
    void cancel();

Q_SIGNALS:
    void changed();
    // What the running job reports: see SendJob.
    void fileFinished(const corvane::TransferEvent &event);
    void runFinished(const corvane::SendRunEnding &ending);

private:
    BluetoothRoles &m_roles;
    PhoneScanner &m_scanner;
    FolderFiles &m_folderFiles;
    const TransferModeSwitch &m_mode;
    ActivityLog &m_log;
    TransferTimeLimits m_limits;
    std::unique_ptr<SendJob> m_job;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
