#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "core/bluetooth_config.h"
#include "pages/receiver_home_page/folder/file_names.h"
#include "pages/receiver_home_page/folder/file_operations.h"
#include "pages/receiver_home_page/folder/file_saver.h"
#include "pages/receiver_home_page/folder/folder_files.h"
#include "transfer/packets.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "utils/file_size_formatter.h"

namespace corvane {

namespace {

void resetIncoming(ReceiverHomePageState &state)
{
    state.incomingBytes.clear();
    state.incomingFileName = std::nullopt;
    state.incomingTransport.clear();
    state.incomingTotalBytes = 0;
    state.skipIncoming = false;
    state.receiveProgress = 0;
}

} // namespace

void ReceiverHomePageState::enqueueWrite(const GattRequest &request)
{
    m_pendingWrites.append(request);
    if (!m_drainingWrites)
        drainWrites();
}

QCoro::Task<> ReceiverHomePageState::drainWrites()
{
    const LifetimeGuard alive = guard();
    m_drainingWrites = true;
    while (!m_pendingWrites.isEmpty()) {
        co_await handleWrite(m_pendingWrites.takeFirst());
        if (!alive)
            co_return;
    }
    m_drainingWrites = false;
}

QCoro::Task<> ReceiverHomePageState::handleWrite(GattRequest request)
{
    if (!peripheralManager)
        co_return;

    const LifetimeGuard alive = guard();
    const std::optional<Packet> packet = request.characteristic == transferId ? splitPacket(request.value) : std::nullopt;
    if (packet && packet->type == static_cast<quint8>(PacketType::Header)) {
        try {
            const HeaderRecord header = parseHeaderRecord(packet->payload);
            const QString name = header.name.value_or(QString::fromLatin1(kFallbackFileName));
            const bool skip = isIgnoredSystemFile(name);
            setState([&] {
                incomingBytes.clear();
                incomingFileName = name;
                incomingTransport = QStringLiteral("standard");
                incomingTotalBytes = header.size.value_or(0);
                skipIncoming = skip;
                receiveProgress = 0;
            });
            if (skip)
                log(QStringLiteral("시스템 메타데이터 파일 건너뜀: ") + name);
            else
                log(QStringLiteral("수신 시작: ") + name + QStringLiteral(" (") + formatBytes(incomingTotalBytes) + QLatin1Char(')'));
        } catch (const std::exception &error) {
            // An unreadable header changes nothing; the phone still gets its answer.
            log(QStringLiteral("수신 헤더 읽기 실패: ") + errorText(error));
        }
    } else if (packet && packet->type == static_cast<quint8>(PacketType::Data)) {
        if (!skipIncoming) {
            incomingBytes.append(packet->payload);
            setState([&] {
                receiveProgress = incomingTotalBytes == 0 ? 0.0 : static_cast<double>(incomingBytes.size()) / static_cast<double>(incomingTotalBytes);
            });
        }
    } else if (packet && packet->type == static_cast<quint8>(PacketType::End)) {
        if (skipIncoming) {
            setState([&] { resetIncoming(*this); });
        } else {
            std::optional<QString> failure;
            try {
                const ReceivedFile file = co_await saveIncomingFile();
                if (!alive)
                    co_return;
                setState([&] {
                    receiveProgress = 1;
                    receivedFiles.prepend(file);
                    // The bytes are on disk: a stray end packet must not save them again.
                    incomingBytes.clear();
                    incomingFileName = std::nullopt;
                    incomingTransport.clear();
                    incomingTotalBytes = 0;
                    skipIncoming = false;
                });
                Q_EMIT fileReceived(file);
                co_await refreshFolderFiles();
                if (!alive)
                    co_return;
                log(QStringLiteral("수신 완료: ") + file.name);
            } catch (const std::exception &error) {
                failure = QStringLiteral("파일 저장 실패: ") + errorText(error);
            }
            if (!alive)
                co_return;
            if (failure) {
                setState([&] {
                    resetIncoming(*this);
                    statusErrorText = failure;
                });
                log(*failure);
            }
        }
    }

    try {
        co_await peripheralManager->respondToWrite(request.id);
    } catch (const std::exception &) {
        // The phone has gone; there is nobody left to answer.
    }
}

QCoro::Task<ReceivedFile> ReceiverHomePageState::saveIncomingFile()
{
    const LifetimeGuard alive = guard();
    const QString folder = co_await ensureSaveFolder();
    if (!alive)
        co_return {};
    const QString safe = sanitizeFileName(incomingFileName.value_or(QString::fromLatin1(kFallbackFileName)));
    // The save works on its own copy: nothing arriving meanwhile can change it.
    const QByteArray bytes = incomingBytes;
    const Clock &clock = *m_platform.clock;
    SavedFile saved;
    try {
        saved = saveFile(folder, safe, bytes, clock);
    } catch (const FileSystemError &error) {
        const QString temporary = temporarySaveFolderPath();
        createDirectories(temporary);
        log(QStringLiteral("저장 실패, 임시 폴더에 저장합니다: ") + error.text());
        saved = saveFile(temporary, safe, bytes, clock, true);
    }
    co_return ReceivedFile{fileNameFromPath(saved.path), saved.size, saved.path};
}

} // namespace corvane
