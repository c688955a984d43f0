/*
 * Gives the widgets one place to read the services' state and the labels made from it. The
 * changed() signal of each followed service leads to scheduleRebuild, which arms a single-shot
 * timer; when that fires, the model emits its own changed() and the widgets can read again. No
 * service value is stored here, so a getter answers with the state at the time of the call, not at
 * the last signal. In the shared progress getters a running send comes before an incoming
 * transfer. The application is held by reference and must outlive the model's use of it.
 */
#include "ui/page_model.h"

#include "app/application.h"
#include "core/bluetooth_status.h"
#include "core/file_size_formatter.h"
#include "core/transfer_texts.h"
#include "services/activity_log.h"
#include "services/autostart/auto_start.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/error_line.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/history/transfer_ending_line.h"
#include "services/history/transfer_history.h"
#include "services/interface_language.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/receive/received_files.h"
#include "services/send/phone_scanner.h"
#include "services/send/send_job.h"
#include "services/send/sender.h"
#include "services/transfer_mode_switch.h"
#include "services/wifi/wifi_info.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Repaint at most about once per display frame, however often state changes.
constexpr qint64 kMinimumRebuildSpacingMs = 16;

// "25% · 50 B / 200 B": the percentage clamped to 0..100 and rounded half away
// from zero; the counts as given.
QString progressLabel(qint64 done, qint64 total)
{
    // A total of 0 gives 0% instead of dividing by zero. 1 of 8 is 12.5 and shows as 13%.
    const double percent = total == 0 ? 0.0 : std::clamp(static_cast<double>(done) / static_cast<double>(total) * 100.0, 0.0, 100.0);
    return QStringLiteral("%1% · %2 / %3")
        .arg(static_cast<qint64>(std::round(percent)))
        .arg(formatBytes(done), formatBytes(total));
}

} // namespace

PageModel::PageModel(const Application &application, QObject *parent)
    : QObject(parent)
    , m_application(application)
{
    m_rebuildTimer.setSingleShot(true);
    // The clock restarts before the signal goes out, so the spacing counts from the start of one
    // rebuild to the next. The single-shot timer is already inactive by now, so a change raised
    // while the widgets update can schedule another rebuild.
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        m_sinceLastRebuild.start();
        ++m_rebuildCount;
        Q_EMIT changed();
    });
    // Works for any class with a changed signal, with no common base needed: the type is deduced
    // from the pointer, and const is stripped so that &Service::changed names the signal of the
    // class itself.
    const auto follow = [this](const auto *service) {
        using Service = std::remove_cv_t<std::remove_pointer_t<decltype(service)>>;
        connect(service, &Service::changed, this, &PageModel::scheduleRebuild);
    };
    follow(&application.log());
    follow(&application.errorLine());
    follow(&application.language());
    follow(&application.saveFolder());
    follow(&application.folderFiles());
    follow(&application.wifi());
    follow(&application.incoming());
    follow(&application.receivedFiles());
    follow(&application.mode());
    follow(&application.bluetooth());
    follow(&application.receiving());
    follow(&application.scanner());
    follow(&application.sender());
    follow(&application.autoStart());
    follow(&application.history());
    follow(&application.endingLine());
}

void PageModel::scheduleRebuild()
{
    // A rebuild is already on its way and will read the newest state, so further changes need no
    // timer of their own. Restarting it instead could put the rebuild off again and again.
    if (m_rebuildTimer.isActive())
        return;
    // 5 ms after the last rebuild the wait is 11 ms; after 40 ms it is 0. Before the first rebuild
    // the clock is invalid and the full spacing counts as elapsed, again giving 0. Even then
    // changed() comes from the event loop, not from within this call.
    const qint64 elapsed = m_sinceLastRebuild.isValid() ? m_sinceLastRebuild.elapsed() : kMinimumRebuildSpacingMs;
    m_rebuildTimer.start(static_cast<int>(std::max<qint64>(0, kMinimumRebuildSpacingMs - elapsed)));
}

Language PageModel::language() const
{
    return m_application.language().language();
}

AppText PageModel::text() const
{
    return m_application.language().text();
}

const BluetoothRoles &PageModel::bluetooth() const
{
    return m_application.bluetooth();
}

const ReceiveSwitch &PageModel::receiving() const
{
    return m_application.receiving();
}

const IncomingProgress &PageModel::incoming() const
{
    return m_application.incoming();
}

const ReceivedFiles &PageModel::receivedFiles() const
{
    return m_application.receivedFiles();
}

const WifiInfo &PageModel::wifi() const
{
    return m_application.wifi();
}

const SaveFolder &PageModel::saveFolder() const
{
    return m_application.saveFolder();
}

const FolderFiles &PageModel::folderFiles() const
{
    return m_application.folderFiles();
}

const PhoneScanner &PageModel::scanner() const
{
    return m_application.scanner();
}

const AutoStart &PageModel::autoStart() const
{
    return m_application.autoStart();
}

const TransferHistory &PageModel::history() const
{
    return m_application.history();
}

const std::optional<QString> &PageModel::errorLine() const
{
    return m_application.errorLine().text();
}

const QStringList &PageModel::logLines() const
{
    return m_application.log().lines();
}

TransferMode PageModel::mode() const
{
    return m_application.mode().mode();
}

const SendJob *PageModel::sendJob() const
{
    return m_application.sender().job();
}

QString PageModel::bluetoothStatusText() const
{
    return text()(bluetoothStatusKey(bluetooth().status()));
}

bool PageModel::bluetoothOn() const
{
    return bluetooth().poweredOn();
}

QString PageModel::folderText() const
{
    return saveFolder().path().value_or(text()(QStringLiteral("workspaceLoading")));
}

std::optional<QString> PageModel::receiveErrorLine() const
{
    if (errorLine())
        return errorLine();
    // A temporary folder whose path is not known yet gives no note; the test also guards the
    // dereference below.
    if (saveFolder().isTemporary() && saveFolder().path())
        return text()(QStringLiteral("savingToTemporaryFolder"), {{QStringLiteral("path"), *saveFolder().path()}});
    return std::nullopt;
}

bool PageModel::transferProgressActive() const
{
    // An incoming file of unknown or zero size does not count as active, since no share of it
    // could be shown. The value and the label below use the same condition and fall back to zero.
    return isSending() || (incoming().fileName() && incoming().totalBytes() >= 1);
}

double PageModel::transferProgressValue() const
{
    if (const SendJob *job = sendJob())
        return job->progress();
    if (!incoming().fileName() || incoming().totalBytes() < 1)
        return 0.0;
    // Only the incoming value is clamped here; a send's progress is passed on as the job gives it.
    return std::clamp(incoming().progress(), 0.0, 1.0);
}

QString PageModel::transferProgressStatus() const
{
    const AppText text = this->text();
    if (isSending())
        return text(QStringLiteral("sendingToPhone"));
    // The file name alone decides here, not the size: a file with a total of 0 already reads as
    // being received while transferProgressActive() is still false.
    if (!incoming().fileName())
        return text(QStringLiteral("waitingTransfer"));
    if (incoming().transport() == IncomingTransport::WifiUpload)
        return text(QStringLiteral("receivingByWifi"));
    return text(QStringLiteral("receivingByBluetooth"));
}

QString PageModel::transferProgressLabel() const
{
    if (isSending())
        return sendProgressLabel();
    if (!incoming().fileName() || incoming().totalBytes() < 1)
        return progressLabel(0, 0);
    return receiveProgressLabel();
}

QString PageModel::receiveProgressLabel() const
{
    // progressLabel clamps the percentage but not the counts, so the received bytes are capped
    // here: 210 of 200 reads as 200 of 200.
    return progressLabel(std::min<qint64>(incoming().receivedBytes(), incoming().totalBytes()), incoming().totalBytes());
}

QString PageModel::sendProgressLabel() const
{
    const SendJob *job = sendJob();
    return job ? progressLabel(job->sentBytes(), job->totalBytes()) : progressLabel(0, 0);
}

QString PageModel::sendProgressFileLine() const
{
    const SendJob *job = sendJob();
    if (!job)
        return QString();
    return sendProgressFileText(job->currentFileName(), job->currentFileIndex(), static_cast<int>(job->files().size()), text());
}

QString PageModel::endingLine() const
{
    const std::optional<TransferEndingLine::Ending> &ending = m_application.endingLine().ending();
    if (!ending)
        return QString();
    if (const auto *run = std::get_if<SendRunEnding>(&*ending))
        return sendRunEndingText(*run, text());
    // Whatever is not a SendRunEnding must be a TransferEvent, as std::get throws otherwise.
    // Another kind of ending would need its own branch above.
    return receiveEndingText(std::get<TransferEvent>(*ending), text());
}

bool PageModel::endingIsFailure() const
{
    const std::optional<TransferEndingLine::Ending> &ending = m_application.endingLine().ending();
    if (!ending)
        return false;
    // Each kind of ending needs a result member of the same type for this visitor to compile.
    const TransferResult result = std::visit([](const auto &what) { return what.result; }, *ending);
    return result == TransferResult::Failed;
}

qint64 PageModel::progressDone() const
{
    if (const SendJob *job = sendJob())
        return job->sentBytes();
    // Capped like the receive label, so the bytes done do not pass progressTotal().
    return std::min(incoming().receivedBytes(), incoming().totalBytes());
}

qint64 PageModel::progressTotal() const
{
    if (const SendJob *job = sendJob())
        return job->totalBytes();
    return incoming().totalBytes();
}

} // namespace corvane
