/*
 * Carries the fast way of a send run: the phone's record is read over Bluetooth, and each file
 * then goes to the address it names in an HTTP upload of its own. readWifiHttpTarget() logs what
 * went wrong and gives no target, sendFileOverWifiHttp() raises, and trySendFileOverWifiHttp()
 * turns that into false for SendJob::run(), while a cancel passes through as CancelledError. The
 * job can be destroyed during a wait, so each coroutine takes a LifetimeGuard first and tests it
 * before touching a member again.
 */
#include "services/send/send_job.h"

#include "core/log_text.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "storage/file_operations.h"
#include "transfer/ble_link.h"
#include "transfer/http/upload_client.h"
#include "transfer/upload_protocol.h"

#include <QStringDecoder>

namespace corvane {

namespace {

QString refusalMessage(PhoneRecordRefusal refusal)
{
    switch (refusal) {
    case PhoneRecordRefusal::Empty:
        return logtext::phoneRecordEmpty();
    case PhoneRecordRefusal::NotAnObject:
        return logtext::phoneRecordNotAnObject();
    case PhoneRecordRefusal::NotFast:
        return logtext::phoneRecordNotFast();
    case PhoneRecordRefusal::NoAddress:
        return logtext::phoneRecordNoAddress();
    }
    return {};
}

QString strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep
    // those bytes for a next call that never comes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a proxy and converts only when that becomes a QString, so the type has to
    // stay spelled out and hasError() has to come after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw StateError(QStringLiteral("The response is not UTF-8"));
    return text;
}

} // namespace

QCoro::Task<std::optional<WifiHttpTarget>> SendJob::readWifiHttpTarget(RemoteCharacteristic characteristic)
{
    m_log.append(logtext::readingPhoneRecord());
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
        m_log.append(logtext::fastSendUsing(target.uploadUri.host()));
        co_return target;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (alive)
        m_log.append(logtext::phoneRecordReadFailed(*failure));
    co_return std::nullopt;
}

QCoro::Task<> SendJob::sendFileOverWifiHttp(QString file, WifiHttpTarget target)
{
    const QString name = file.section(QLatin1Char('/'), -1);
    const qint64 length = fileLength(file);
    const LifetimeGuard alive = m_lifetime.guard();
    logtext::UploadStage stage = logtext::UploadStage::Prepare;
    std::optional<QString> failure;
    try {
        const QUrl uri = uploadUriWithoutQuery(target.uploadUri);
        m_log.append(logtext::httpSendStarted(name, length));
        m_log.append(logtext::httpConnecting(uri.host() + QLatin1Char(':') + QString::number(uri.port()) + uri.path()));

        stage = logtext::UploadStage::Connect;
        // The client lives in this coroutine's frame, so leaving the block destroys it and drops
        // both connections. They are made before the first wait, so that a cancel during
        // connecting reaches it too.
        UploadClient client(this, connectableUri(uri), uploadRequestHeaders(name, target.token), file, length, m_setup.limits.upload);
        connect(&client, &UploadClient::blockHanded, this, &SendJob::updateProgress);
        connect(this, &SendJob::cancelRequested, &client, &UploadClient::cancel);
        co_await client.connected();
        if (!alive)
            co_return;
        m_log.append(logtext::httpConnected(name));

        stage = logtext::UploadStage::Send;
        m_log.append(logtext::httpUploadStarted(name, length));
        const UploadClient::Response response = co_await client.response();
        if (!alive)
            co_return;

        stage = logtext::UploadStage::Response;
        // Decoded before the status is judged, so that the log shows the body of a refusal as
        // well.
        const QString body = strictUtf8(response.body);
        m_log.append(logtext::httpResponse(response.status, body));
        if (response.status < 200 || response.status > 299)
            throw StateError(QStringLiteral("HTTP ") + QString::number(response.status) + QStringLiteral(": ") + body);
        completeProgressIfFinished();
        m_log.append(logtext::httpSent(name));
    } catch (const CancelledError &) {
        // Caught ahead of the general handler, which would report the cancel as a failed upload.
        throw;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (failure && alive)
        throw StateError(logtext::httpSendFailed(stage, name, *failure));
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
    // Also true when the job was destroyed during the upload, since nothing is raised then; the
    // caller has to test its own guard before it uses the result.
    if (!failure)
        co_return true;
    if (alive)
        m_log.append(logtext::httpUploadFailed(*failure));
    co_return false;
}

} // namespace corvane
