#include "services/send/send_job.h"

#include "core/file_size_formatter.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/send/phone_scanner.h"
#include "services/transfer_mode_switch.h"
#include "storage/file_operations.h"
#include "transfer/packet_writer.h"

#include <algorithm>

namespace corvane {

namespace {

QString nameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

SendJob::SendJob(BleCentral &central, PhoneScanner &scanner, const TransferModeSwitch &mode, ActivityLog &log, Setup setup,
                 QObject *parent)
    : QObject(parent)
    , m_central(central)
    , m_scanner(scanner)
    , m_mode(mode)
    , m_log(log)
    , m_setup(std::move(setup))
{
}

SendJob::~SendJob() = default;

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

void SendJob::completeProgressIfFinished()
{
    const qint64 total = m_setup.totalBytes;
    if (total <= 0 || m_sentBytes < total - 1)
        return;
    m_sentBytes = total;
    m_progress = 1.0;
    Q_EMIT changed();
}

void SendJob::cancel()
{
    if (m_cancelled || m_result != Result::Running)
        return;
    m_cancelled = true;
    Q_EMIT changed();
    Q_EMIT cancelRequested();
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
    m_log.append(QStringLiteral("전송 시작: ") + QString::number(files.size()) + QStringLiteral("개 파일, ") + label);

    const LifetimeGuard alive = m_lifetime.guard();
    const QString peerId = m_setup.phone.peerId;
    bool linked = false;
    QString currentFile = files.first();
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        if (m_scanner.isScanning()) {
            m_log.append(QStringLiteral("전송 준비: 모바일 검색 중지"));
            co_await m_scanner.stopForSend();
            if (!alive)
                co_return;
        }
        throwIfCancelled();

        linked = true;
        m_log.append(QStringLiteral("전송 준비: 모바일 연결 시도 (") + label + QLatin1Char(')'));
        co_await connectWithinLimit(m_central, peerId, m_setup.limits);
        if (!alive)
            co_return;
        m_log.append(QStringLiteral("모바일 연결됨: ") + label);
        throwIfCancelled();

        m_log.append(QStringLiteral("전송 준비: 모바일 서비스 확인"));
        const QList<RemoteService> services = co_await discoverServicesWithinLimit(m_central, peerId, m_setup.limits);
        if (!alive)
            co_return;
        const std::optional<RemoteCharacteristic> characteristic = findTransferCharacteristic(services);
        if (!characteristic)
            throw StateError(QStringLiteral("전송용 GATT characteristic을 찾지 못했습니다."));
        throwIfCancelled();

        std::optional<WifiHttpTarget> target;
        if (m_mode.isFast()) {
            target = co_await readWifiHttpTarget(*characteristic);
            if (!alive)
                co_return;
        }
        // The mode is read again: a switch during the read counts here.
        if (m_mode.isFast() && !target)
            throw StateError(QStringLiteral("고속 Wi-Fi 연결 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));

        const int packetSize = co_await packetSizeOfLink(m_central, peerId);
        if (!alive)
            co_return;
        m_log.append(QStringLiteral("전송 준비 완료: 패킷 크기 ") + formatBytes(packetSize));

        qsizetype sentFiles = 0;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString &file = files[i];
            currentFile = file;
            throwIfCancelled();
            // Files from outside the folder come and go beyond our sight: one
            // that is gone or closed to us is named and left out, and the run goes on.
            if (!isReadableFile(file)) {
                m_log.append(QStringLiteral("파일 건너뜀 (없거나 읽을 수 없음): ") + file);
                updateProgress(m_setup.fileSizes.value(i));
                completeProgressIfFinished();
                continue;
            }
            ++sentFiles;
            if (target) {
                const bool sent = co_await trySendFileOverWifiHttp(file, *target);
                if (!alive)
                    co_return;
                if (!sent)
                    throw StateError(QStringLiteral("고속 Wi-Fi 전송 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));
            } else {
                co_await sendSingleFile(*characteristic, file, packetSize);
                if (!alive)
                    co_return;
            }
        }
        co_await sleepFor(this, std::chrono::milliseconds(300));
        m_log.append(QStringLiteral("선택 파일 전송 완료: ") + QString::number(sentFiles) + QStringLiteral("개"));
    } catch (const CancelledError &) {
        cancelled = true;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!alive)
        co_return;
    if (cancelled)
        m_log.append(QStringLiteral("전송 취소: ") + nameOf(currentFile));
    else if (failure)
        m_log.append(QStringLiteral("선택 파일 전송 실패: ") + *failure);

    if (linked) {
        std::optional<QString> disconnectFailure;
        try {
            co_await m_central.disconnectPeer(peerId);
        } catch (const std::exception &error) {
            disconnectFailure = describeError(error);
        }
        if (!alive)
            co_return;
        if (disconnectFailure)
            m_log.append(QStringLiteral("모바일 연결 해제 실패: ") + *disconnectFailure);
    }
    m_result = cancelled ? Result::Cancelled : failure ? Result::Failed : Result::Sent;
    Q_EMIT changed();
}

QCoro::Task<> SendJob::sendSingleFile(RemoteCharacteristic characteristic, QString file, int packetSize)
{
    const qint64 length = fileLength(file);
    const QString name = nameOf(file);
    m_log.append(QStringLiteral("파일 전송 시작: ") + name + QStringLiteral(" (") + formatBytes(length) + QLatin1Char(')'));

    const LifetimeGuard alive = m_lifetime.guard();
    PacketWriter::FileHooks hooks;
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
    m_log.append(QStringLiteral("파일 전송 완료: ") + name);
}

} // namespace corvane
