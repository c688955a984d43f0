/*
 * Runs one send from start to finish: stop the scan, connect, find the characteristic, settle the
 * way the files go, send them one by one, release the link, report. Both ways feed
 * updateProgress() and completeProgressIfFinished(), and finishFile() reports each file that was
 * tried. Errors and cancels inside run() end up in local variables, so that a single closing part
 * serves every outcome. A cancel works through a flag tested between steps and through a signal
 * that reaches an upload in progress.
 */
#include "services/send/send_job.h"

#include "core/log_text.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/send/phone_scanner.h"
#include "storage/file_operations.h"
#include "transfer/packet_writer.h"

#include <QFileInfo>

#include <algorithm>

namespace corvane {

namespace {

QString nameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

SendJob::SendJob(BleCentral &central, PhoneScanner &scanner, std::function<TransferMode()> currentMode, ActivityLog &log,
                 Setup setup, QObject *parent)
    : QObject(parent)
    , m_central(central)
    , m_scanner(scanner)
    , m_currentMode(std::move(currentMode))
    , m_log(log)
    , m_setup(std::move(setup))
{
}

SendJob::~SendJob() = default;

// Takes the bytes newly handed over, not a running sum. With a total of 1000 and 990 sent, 20 more
// would make 1010; the counter is held at 999 and the progress at 0.999. With a total of 0 the
// progress stays 0.
void SendJob::updateProgress(qint64 bytes)
{
    const qint64 total = m_setup.totalBytes;
    m_sentBytes += bytes;
    // Only completion shows the end: the counter stops one byte short.
    if (total > 0 && m_sentBytes >= total)
        m_sentBytes = total - 1;
    m_progress = total > 0 ? std::clamp(static_cast<double>(m_sentBytes) / static_cast<double>(total), 0.0, 1.0) : 0.0;
    Q_EMIT changed();
}

// Called after every file, but does nothing until the counter is at most one byte short, which is
// where updateProgress() holds it. Of 1000 bytes, a first file of 400 changes nothing here; after
// the last one 999 becomes 1000.
void SendJob::completeProgressIfFinished()
{
    const qint64 total = m_setup.totalBytes;
    if (total <= 0 || m_sentBytes < total - 1)
        return;
    m_sentBytes = total;
    m_progress = 1.0;
    Q_EMIT changed();
}

// The flag is set before the signals, so that a slot already sees the run as cancelled. Packets
// and the steps of run() test the flag; an HTTP upload is waiting inside its client and needs
// cancelRequested() instead.
void SendJob::cancel()
{
    if (m_cancelled || m_result != Result::Running)
        return;
    m_cancelled = true;
    Q_EMIT changed();
    Q_EMIT cancelRequested();
}

QString SendJob::currentFileName() const
{
    return nameOf(m_setup.files.value(m_currentIndex));
}

TransferPeer SendJob::peer() const
{
    return TransferPeer{m_setup.label, m_setup.phone.peerId};
}

// m_finishedCount also rises for failed and cancelled files, and run() compares it with the number
// of files to see whether one is still open. If the second of three files fails, the count is 1,
// so that file gets its event and the third gets none.
void SendJob::finishFile(const QString &file, TransferResult result, std::optional<TransferFailure> failure)
{
    TransferEvent event;
    event.direction = TransferDirection::Sent;
    event.mode = m_runMode;
    event.peer = peer();
    event.fileName = nameOf(file);
    event.size = QFileInfo(file).size(); // 0 for a file that is gone
    event.result = result;
    event.failure = std::move(failure);
    if (result == TransferResult::Done)
        ++m_sentCount;
    ++m_finishedCount;
    Q_EMIT fileFinished(event);
}

void SendJob::throwIfCancelled() const
{
    if (m_cancelled)
        throw CancelledError(QStringLiteral("The send"));
}

QCoro::Task<> SendJob::run()
{
    const QStringList &files = m_setup.files;
    const QString &label = m_setup.label;
    m_log.append(logtext::sendStarted(files.size(), label));

    const LifetimeGuard alive = m_lifetime.guard();
    const QString peerId = m_setup.phone.peerId;
    // A first value, so that a run that ends before the target is known still reports the mode it
    // was started in.
    m_runMode = m_currentMode();
    bool linked = false;
    // Needs at least one file; Sender::send() returns before it creates a job for an empty list.
    QString currentFile = files.first();
    // Outcomes are kept here because co_await is not allowed inside a catch handler, and the link
    // still has to be released after an error.
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        if (m_scanner.isScanning()) {
            m_log.append(logtext::sendStoppingScan());
            co_await m_scanner.stopForSend();
            if (!alive)
                co_return;
        }
        throwIfCancelled();

        // Set before the attempt, so that a connect that fails or runs out of time is followed by
        // a disconnect as well.
        linked = true;
        m_log.append(logtext::sendConnecting(label));
        co_await connectWithinLimit(m_central, peerId, m_setup.limits);
        if (!alive)
            co_return;
        m_log.append(logtext::phoneConnected(label));
        throwIfCancelled();

        m_log.append(logtext::sendCheckingServices());
        const QList<RemoteService> services = co_await discoverServicesWithinLimit(m_central, peerId, m_setup.limits);
        if (!alive)
            co_return;
        const std::optional<RemoteCharacteristic> characteristic = findTransferCharacteristic(services);
        if (!characteristic)
            throw StateError(logtext::transferCharacteristicMissing());
        throwIfCancelled();

        std::optional<WifiHttpTarget> target;
        if (m_currentMode() == TransferMode::Fast) {
            target = co_await readWifiHttpTarget(*characteristic);
            if (!alive)
                co_return;
        }
        // The mode is read again: a switch during the read counts here.
        if (m_currentMode() == TransferMode::Fast && !target)
            throw StateError(logtext::fastWifiConnectFailed());

        // From here on the target decides and the mode is not asked again: with a target each file
        // goes by HTTP, without one by Bluetooth packets.
        m_runMode = target ? TransferMode::Fast : TransferMode::Standard;
        const int packetSize = co_await packetSizeOfLink(m_central, peerId);
        if (!alive)
            co_return;
        m_log.append(logtext::sendReady(packetSize));

        for (int index = 0; index < files.size(); ++index) {
            const QString &file = files.at(index);
            // Set ahead of the cancel test, so that a cancel caught there is reported for this
            // file and not for the one before.
            currentFile = file;
            if (index != m_currentIndex) {
                m_currentIndex = index;
                Q_EMIT changed();
            }
            throwIfCancelled();
            // Files from outside the folder come and go beyond our sight: one
            // that is gone or closed to us is named and left out, and the run goes on.
            if (!isReadableFile(file)) {
                m_log.append(logtext::fileSkipped(file));
                // The file's share still counts, or the progress could not reach its end. With
                // sizes 300, 500 and 200 and the second file gone, the counter moves from 300 to
                // 800 and the last file completes it.
                updateProgress(m_setup.fileSizes.value(index));
                completeProgressIfFinished();
                finishFile(file, TransferResult::Failed, TransferFailure{FailureCause::FileUnreadable, QString()});
                continue;
            }
            if (target) {
                const bool sent = co_await trySendFileOverWifiHttp(file, *target);
                if (!alive)
                    co_return;
                if (!sent)
                    throw StateError(logtext::fastWifiSendFailed());
            } else {
                co_await sendSingleFile(*characteristic, file, packetSize);
                if (!alive)
                    co_return;
            }
            finishFile(file, TransferResult::Done);
        }
        co_await sleepFor(this, std::chrono::milliseconds(300));
        m_log.append(logtext::selectionSent(m_sentCount));
    } catch (const CancelledError &) {
        cancelled = true;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!alive)
        co_return;
    if (cancelled)
        m_log.append(logtext::sendCancelled(nameOf(currentFile)));
    else if (failure)
        m_log.append(logtext::selectionSendFailed(*failure));
    // Stays empty for a cancelled run. The same value goes into the open file's event and into the
    // ending of the run.
    std::optional<TransferFailure> runFailure;
    if (failure)
        runFailure = TransferFailure{FailureCause::SendFailed, *failure};
    // The file in flight when the run ended; none when the last one had gone.
    if ((cancelled || failure) && m_finishedCount < files.size())
        finishFile(currentFile, cancelled ? TransferResult::Cancelled : TransferResult::Failed, runFailure);

    if (linked) {
        std::optional<QString> disconnectFailure;
        try {
            co_await m_central.disconnectPeer(peerId);
        } catch (const std::exception &error) {
            // Only logged: files that went out stay sent even if the link does not close properly.
            disconnectFailure = describeError(error);
        }
        if (!alive)
            co_return;
        if (disconnectFailure)
            m_log.append(logtext::phoneDisconnectFailed(*disconnectFailure));
    }
    // Follows the local outcome, not m_cancelled, because a cancel during the disconnect comes too
    // late to change what happened to the files. Set before the signals, so that their slots read
    // the final result.
    m_result = cancelled ? Result::Cancelled : failure ? Result::Failed : Result::Sent;
    SendRunEnding ending;
    ending.mode = m_runMode;
    ending.peer = peer();
    ending.fileCount = static_cast<int>(files.size());
    ending.sentCount = m_sentCount;
    ending.lastFileName = nameOf(currentFile);
    ending.result = cancelled ? TransferResult::Cancelled : failure ? TransferResult::Failed : TransferResult::Done;
    ending.failure = runFailure;
    Q_EMIT changed();
    Q_EMIT runFinished(ending);
}

QCoro::Task<> SendJob::sendSingleFile(RemoteCharacteristic characteristic, QString file, int packetSize)
{
    const qint64 length = fileLength(file);
    const QString name = nameOf(file);
    m_log.append(logtext::fileSendStarted(name, length));

    const LifetimeGuard alive = m_lifetime.guard();
    PacketWriter::FileHooks hooks;
    // The hooks hold their own copy of the guard, since the writer calls them between waits, when
    // the job may be gone. Raising here, before a packet, lets the one in flight finish.
    hooks.beforePacket = [this, alive] {
        if (alive)
            throwIfCancelled();
    };
    hooks.sliceWritten = [this, alive](qint64 bytes) {
        if (alive)
            updateProgress(bytes);
    };
    PacketWriter writer(m_central, m_setup.phone.peerId, characteristic);
    co_await writer.writeFile(file, name, length, packetSize, std::move(hooks));
    if (!alive)
        co_return;
    completeProgressIfFinished();
    m_log.append(logtext::fileSent(name));
}

} // namespace corvane
