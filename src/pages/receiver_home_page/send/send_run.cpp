/*
 * Sends the selected files to one phone, over the Bluetooth link or, in fast mode, over Wi-Fi
 * HTTP. sendFolderToDevice() totals the sizes, stops a running scan, connects, finds the transfer
 * characteristic, picks the route and sends the files in turn. Success, failure and cancellation
 * then share one ending that disconnects and clears the progress fields; only deletion of the
 * object skips it. cancelSend() merely sets a flag and emits a signal, and throwIfSendCancelled()
 * turns that flag into an exception at the checkpoints between steps and in the packet hook.
 */
#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "storage/file_operations.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "transfer/ble_link.h"
#include "transfer/packet_writer.h"
#include "core/file_size_formatter.h"

#include <algorithm>

namespace corvane {

namespace {

const QString kNoFileSelected = QStringLiteral("전송할 파일을 먼저 선택해주세요.");

// The part after the last slash: "/a/b.txt" gives "b.txt", and a text without a slash is returned
// whole.
QString nameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

QCoro::Task<qint64> ReceiverHomePageState::totalFileBytes(QStringList files)
{
    qint64 total = 0;
    for (const QString &file : files)
        total += fileLength(file);
    co_return total;
}

void ReceiverHomePageState::updateSendProgress(qint64 bytes)
{
    if (!mounted())
        return;
    setState([&] {
        // With a total of 200 and 150 sent, 60 more would make 210; the counter is set to 199 and
        // the bar to 0.995.
        sendSentBytes += bytes;
        // Only completion shows the end: the counter stops one byte short.
        if (sendTotalBytes > 0 && sendSentBytes >= sendTotalBytes)
            sendSentBytes = sendTotalBytes - 1;
        sendProgressValue = sendTotalBytes > 0
                                ? std::clamp(static_cast<double>(sendSentBytes) / static_cast<double>(sendTotalBytes), 0.0, 1.0)
                                : 0.0;
    });
}

// Takes the last step that updateSendProgress() holds back. With a total of 200, a first file of
// 120 bytes leaves the counter below 199 and nothing happens; after the last file 199 becomes 200
// and the bar is full.
void ReceiverHomePageState::completeSendProgressIfFinished()
{
    if (!mounted() || sendTotalBytes <= 0 || sendSentBytes < sendTotalBytes - 1)
        return;
    setState([&] {
        sendSentBytes = sendTotalBytes;
        sendProgressValue = 1.0;
    });
}

void ReceiverHomePageState::cancelSend()
{
    // A repeated cancel does nothing, so the signal goes out at most once per run. The flag is set
    // before the signal, and slots can already see it through isSendCancelled().
    if (!isSending || m_sendCancelled)
        return;
    setState([&] { m_sendCancelled = true; });
    Q_EMIT sendCancelRequested();
}

void ReceiverHomePageState::throwIfSendCancelled() const
{
    if (m_sendCancelled)
        throw CancelledError(QStringLiteral("The send"));
}

QCoro::Task<> ReceiverHomePageState::sendFolderToDevice(DiscoveredPhone phone)
{
    if (!centralManager || isSending)
        co_return;
    QStringList files;
    // Walking the folder list rather than the selection sends files in list order and leaves out
    // selected paths that are no longer listed.
    for (const QString &path : std::as_const(folderFiles)) {
        if (selectedFilePaths.contains(path))
            files.append(path);
    }
    if (files.isEmpty()) {
        log(kNoFileSelected);
        co_return;
    }
    const LifetimeGuard alive = guard();
    // A file that vanished since the list was made ends the run here, untold.
    const qint64 total = co_await totalFileBytes(files);
    if (!alive)
        co_return;

    setState([&] {
        isSending = true;
        m_sendCancelled = false;
        sendTotalBytes = total;
        sendSentBytes = 0;
        sendProgressValue = 0;
    });
    // Kept for the whole run, so the log names the phone the same way even if the list of phones
    // changes.
    const QString label = deviceLabel(phone);
    log(QStringLiteral("전송 시작: ") + QString::number(files.size()) + QStringLiteral("개 파일, ") + label);

    const QString peerId = phone.peerId;
    bool linked = false;
    // Preset to the first file so that a cancel before the loop still has a name to log.
    QString currentFile = files.first();
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        if (isScanningPhones) {
            log(QStringLiteral("전송 준비: 모바일 검색 중지"));
            co_await centralManager->stopDiscovery();
            if (!alive)
                co_return;
            if (mounted())
                setState([&] { isScanningPhones = false; });
        }
        throwIfSendCancelled();

        // Set before the attempt, so that a connect that fails or runs out of time is also
        // followed by a disconnect.
        linked = true;
        log(QStringLiteral("전송 준비: 모바일 연결 시도 (") + label + QLatin1Char(')'));
        co_await connectWithinLimit(*centralManager, peerId, sendLimits);
        if (!alive)
            co_return;
        log(QStringLiteral("모바일 연결됨: ") + label);
        throwIfSendCancelled();

        log(QStringLiteral("전송 준비: 모바일 서비스 확인"));
        const QList<RemoteService> services = co_await discoverServicesWithinLimit(*centralManager, peerId, sendLimits);
        if (!alive)
            co_return;
        const std::optional<RemoteCharacteristic> characteristic = findTransferCharacteristic(services);
        if (!characteristic)
            throw StateError(QStringLiteral("전송용 GATT characteristic을 찾지 못했습니다."));
        throwIfSendCancelled();

        // Stays empty in standard mode. Its presence alone chooses the route in the loop below, so
        // a mode switch after this step does not move the remaining files to the other transport.
        std::optional<WifiHttpTarget> target;
        if (transferMode == QLatin1String("fast")) {
            target = co_await readWifiHttpTarget(peerId, *characteristic);
            if (!alive)
                co_return;
        }
        // The mode is read again: a switch during the read counts here.
        if (transferMode == QLatin1String("fast") && !target)
            throw StateError(QStringLiteral("고속 Wi-Fi 연결 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));

        const int packetSize = co_await packetSizeOfLink(*centralManager, peerId);
        if (!alive)
            co_return;
        log(QStringLiteral("전송 준비 완료: 패킷 크기 ") + formatBytes(packetSize));

        for (const QString &file : std::as_const(files)) {
            currentFile = file;
            throwIfSendCancelled();
            if (target) {
                const bool sent = co_await trySendFileOverWifiHttp(file, *target);
                if (!alive)
                    co_return;
                if (!sent)
                    throw StateError(QStringLiteral("고속 Wi-Fi 전송 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));
            } else {
                co_await sendSingleFile(*characteristic, file, packetSize, peerId);
                if (!alive)
                    co_return;
            }
        }
        co_await sleepFor(this, std::chrono::milliseconds(300));
        log(QStringLiteral("선택 파일 전송 완료: ") + QString::number(files.size()) + QStringLiteral("개"));
    } catch (const CancelledError &) {
        // Handled apart from other exceptions, so that a cancel is logged with the current file's
        // name and not as a failure.
        cancelled = true;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    // An exception can arrive after the object was deleted, past the tests inside the try block,
    // so the guard is tested again before logging.
    if (!alive)
        co_return;
    if (cancelled)
        log(QStringLiteral("전송 취소: ") + nameOf(currentFile));
    else if (failure)
        log(QStringLiteral("선택 파일 전송 실패: ") + *failure);

    // Placed after the handlers because co_await is not allowed inside a catch block. It runs
    // after a finished, failed or cancelled send alike.
    if (linked && centralManager) {
        std::optional<QString> disconnectFailure;
        try {
            co_await centralManager->disconnectPeer(peerId);
        } catch (const std::exception &error) {
            // A failed disconnect is only logged; if it escaped, the reset below would be skipped
            // and isSending would block every later send.
            disconnectFailure = describeError(error);
        }
        if (!alive)
            co_return;
        if (disconnectFailure)
            log(QStringLiteral("모바일 연결 해제 실패: ") + *disconnectFailure);
    }
    // isSending falls only after the disconnect has ended, so a new send cannot start while this
    // link is being released.
    if (mounted()) {
        setState([&] {
            isSending = false;
            m_sendCancelled = false;
            sendTotalBytes = 0;
            sendSentBytes = 0;
            sendProgressValue = 0;
        });
    }
}

QCoro::Task<> ReceiverHomePageState::sendSingleFile(RemoteCharacteristic characteristic, QString file, int packetSize,
                                                     QString peerId)
{
    if (!centralManager)
        co_return;
    const qint64 length = fileLength(file);
    const QString name = nameOf(file);
    log(QStringLiteral("파일 전송 시작: ") + name + QStringLiteral(" (") + formatBytes(length) + QLatin1Char(')'));

    const LifetimeGuard alive = guard();
    PacketWriter::FileHooks hooks;
    // The hooks run inside the writer, which may still be working when the page state is gone, so
    // each carries its own copy of the guard and then does nothing. A cancel leaves here as
    // CancelledError, the type sendFolderToDevice() treats as a cancellation.
    hooks.beforePacket = [this, alive] {
        if (alive)
            throwIfSendCancelled();
    };
    // The bytes add to the counter of the whole run, not of this file.
    hooks.sliceWritten = [this, alive](qint64 bytes) {
        if (alive)
            updateSendProgress(bytes);
    };
    PacketWriter writer(*centralManager, peerId, characteristic);
    co_await writer.writeFile(file, name, length, packetSize, std::move(hooks));
    if (!alive)
        co_return;
    // The total covers all files, so this normally takes effect after the last one.
    completeSendProgressIfFinished();
    log(QStringLiteral("파일 전송 완료: ") + name);
}

} // namespace corvane
