/*
 * Turns the current selection into a SendJob, passes its signals on and owns it until its run has
 * ended. Whether m_job is set is the whole sending state: it blocks a second send and tells
 * cancel() whether there is anything to end.
 */
#include "services/send/sender.h"

#include "core/log_text.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/folder/folder_files.h"
#include "services/send/phone_scanner.h"
#include "services/send/send_job.h"
#include "services/transfer_mode_switch.h"
#include "storage/file_operations.h"

namespace corvane {

Sender::Sender(BluetoothRoles &roles, PhoneScanner &scanner, FolderFiles &folderFiles, const TransferModeSwitch &mode,
               ActivityLog &log, QObject *parent)
    : QObject(parent)
    , m_roles(roles)
    , m_scanner(scanner)
    , m_folderFiles(folderFiles)
    , m_mode(mode)
    , m_log(log)
{
}

// Defined here because the unique_ptr needs the complete SendJob, which the header only declares.
Sender::~Sender() = default;

bool Sender::checkSelection() const
{
    if (!m_folderFiles.selected().isEmpty())
        return true;
    m_log.append(logtext::noFileSelected());
    return false;
}

QCoro::Task<> Sender::send(DiscoveredPhone phone)
{
    BleCentral *central = m_roles.central();
    if (!central || m_job)
        co_return;
    const QStringList files = m_folderFiles.selectedInListOrder();
    if (files.isEmpty()) {
        m_log.append(logtext::noFileSelected());
        co_return;
    }
    // A file that is gone counts nothing here; the run names and skips it when it gets there.
    qint64 total = 0;
    QList<qint64> sizes;
    for (const QString &file : files) {
        // One entry per file keeps the sizes in step with the list: 300, a missing file and 200
        // give 300, 0, 200 and a total of 500.
        sizes.append(isReadableFile(file) ? fileLength(file) : 0);
        total += sizes.last();
    }

    SendJob::Setup setup{phone, m_scanner.label(phone), files, sizes, total, m_limits};
    const TransferModeSwitch &mode = m_mode;
    // The callback captures the mode switch itself and not this sender. Setting m_job before the
    // first wait is what turns away a second send().
    m_job = std::make_unique<SendJob>(*central, m_scanner, [&mode] { return mode.mode(); }, m_log, std::move(setup));
    connect(m_job.get(), &SendJob::changed, this, &Sender::changed);
    connect(m_job.get(), &SendJob::fileFinished, this, &Sender::fileFinished);
    connect(m_job.get(), &SendJob::runFinished, this, &Sender::runFinished);
    Q_EMIT changed();
    const LifetimeGuard alive = m_lifetime.guard();
    co_await m_job->run();
    if (!alive)
        co_return;
    // Reset before the signal, so that slots find isSending() false; during runFinished the job is
    // still there.
    m_job.reset();
    Q_EMIT changed();
}

void Sender::cancel()
{
    if (m_job)
        m_job->cancel();
}

} // namespace corvane
