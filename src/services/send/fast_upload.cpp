#include "services/send/send_job.h"

#include "core/file_size_formatter.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "storage/file_operations.h"
#include "transfer/ble_link.h"
#include "transfer/http/upload_client.h"
#include "transfer/upload_protocol.h"

#include <QStringDecoder>

namespace corvane {

namespace {

// Stages of an upload to a phone, named in its failure message.
const QString kStagePrepare = QStringLiteral("연결 준비");
const QString kStageConnect = QStringLiteral("HTTP 연결");
const QString kStageSend = QStringLiteral("파일 읽기/전송");
const QString kStageResponse = QStringLiteral("응답 확인");

QString refusalMessage(PhoneRecordRefusal refusal)
{
    switch (refusal) {
    case PhoneRecordRefusal::Empty:
        return QStringLiteral("고속 전송 불가: 모바일에서 연결 정보를 받지 못했습니다.");
    case PhoneRecordRefusal::NotAnObject:
        return QStringLiteral("고속 전송 불가: 모바일 연결 정보 형식이 올바르지 않습니다.");
    case PhoneRecordRefusal::NotFast:
        return QStringLiteral("고속 전송 불가: 모바일 앱이 일반 Bluetooth 모드로 응답했습니다.");
    case PhoneRecordRefusal::NoAddress:
        return QStringLiteral("고속 전송 불가: 모바일 연결 정보에 host/port가 없습니다.");
    }
    return {};
}

QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw StateError(QStringLiteral("The response is not UTF-8"));
    return text;
}

} // namespace

QCoro::Task<std::optional<WifiHttpTarget>> SendJob::readWifiHttpTarget(RemoteCharacteristic characteristic)
{
    m_log.append(QStringLiteral("고속 전송 확인: 모바일 연결 정보 읽기"));
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        const QByteArray value = co_await readWithinLimit(m_central, m_setup.phone.peerId, characteristic, m_setup.limits);
        if (!alive)
            co_return std::nullopt;
        const std::variant<WifiHttpTarget, PhoneRecordRefusal> reading = readPhoneRecord(value);
        if (const auto *refusal = std::get_if<PhoneRecordRefusal>(&reading)) {
            m_log.append(refusalMessage(*refusal));
            co_return std::nullopt;
        }
        const WifiHttpTarget target = std::get<WifiHttpTarget>(reading);
        m_log.append(QStringLiteral("고속 전송 사용: ") + target.uploadUri.host());
        co_return target;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (alive)
        m_log.append(QStringLiteral("고속 전송 정보 확인 실패: ") + *failure);
    co_return std::nullopt;
}

QCoro::Task<> SendJob::sendFileOverWifiHttp(QString file, WifiHttpTarget target)
{
    const QString name = file.section(QLatin1Char('/'), -1);
    const qint64 length = fileLength(file);
    const LifetimeGuard alive = m_lifetime.guard();
    QString stage = kStagePrepare;
    std::optional<QString> failure;
    try {
        const QUrl uri = uploadUriWithoutQuery(target.uploadUri);
        m_log.append(QStringLiteral("고속 HTTP 전송 시작: ") + name + QStringLiteral(" (") + formatBytes(length) + QLatin1Char(')'));
        m_log.append(QStringLiteral("고속 HTTP 연결 시도: ") + uri.host() + QLatin1Char(':') + QString::number(uri.port()) + uri.path());

        stage = kStageConnect;
        UploadClient client(this, connectableUri(uri), uploadRequestHeaders(name, target.token), file, length, m_setup.limits.upload);
        connect(&client, &UploadClient::blockHanded, this, &SendJob::updateProgress);
        connect(this, &SendJob::cancelRequested, &client, &UploadClient::cancel);
        co_await client.connected();
        if (!alive)
            co_return;
        m_log.append(QStringLiteral("고속 HTTP 연결 완료: ") + name);

        stage = kStageSend;
        m_log.append(QStringLiteral("고속 HTTP 업로드 시작: ") + name + QStringLiteral(" (") + formatBytes(length) + QLatin1Char(')'));
        const UploadClient::Response response = co_await client.response();
        if (!alive)
            co_return;

        stage = kStageResponse;
        const QString body = strictUtf8(response.body);
        m_log.append(QStringLiteral("고속 HTTP 응답 수신: HTTP ") + QString::number(response.status)
            + (body.isEmpty() ? QString() : QStringLiteral(" / ") + body));
        if (response.status < 200 || response.status > 299)
            throw StateError(QStringLiteral("HTTP ") + QString::number(response.status) + QStringLiteral(": ") + body);
        completeProgressIfFinished();
        m_log.append(QStringLiteral("고속 HTTP 전송 완료: ") + name);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (failure && alive)
        throw StateError(QStringLiteral("고속 HTTP 전송 실패(") + stage + QStringLiteral(", 파일명: ") + name
                         + QStringLiteral("): ") + *failure);
}

QCoro::Task<bool> SendJob::trySendFileOverWifiHttp(QString file, WifiHttpTarget target)
{
    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        co_await sendFileOverWifiHttp(file, target);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!failure)
        co_return true;
    if (alive)
        m_log.append(QStringLiteral("고속 HTTP 업로드 실패: ") + *failure);
    co_return false;
}

} // namespace corvane
