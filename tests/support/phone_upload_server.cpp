/*
 * Plays the phone's side of a Wi-Fi upload for tests. The constructor listens and starts serve(),
 * which passes each request to its own take(); that reads the body to its end, then sends either
 * the scripted reply or a success, and records the upload only in the second case.
 */
#include "phone_upload_server.h"

#include "transfer/http/upload_request.h"
#include "transfer/upload_protocol.h"

namespace corvane::testing {

PhoneUploadServer::PhoneUploadServer(QMap<int, Reply> replies)
    : m_replies(std::move(replies))
{
    m_server.listen();
    serve();
}

QByteArray PhoneUploadServer::record() const
{
    return QStringLiteral(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"127.0.0.1","port":%1,"token":"t0k"})")
        .arg(port())
        .toUtf8();
}

QCoro::Task<> PhoneUploadServer::serve()
{
    for (;;) {
        std::shared_ptr<UploadRequest> request = co_await m_server.nextRequest();
        // A null request ends the loop.
        if (!request)
            co_return;
        // Not awaited, so the next request can be taken while this body is still coming in.
        take(std::move(request));
    }
}

QCoro::Task<> PhoneUploadServer::take(std::shared_ptr<UploadRequest> request)
{
    // Numbered before the first suspension, so uploads count in order of arrival even when they
    // overlap.
    const int number = ++m_count;
    tokens.append(request->header(QString::fromLatin1(kTokenHeader)).value_or(QString()));
    const QString name = decodeFileNameHeader(request->header(QString::fromLatin1(kFileNameB64Header))).value_or(QString());
    QByteArray body;
    while (const std::optional<QByteArray> chunk = co_await request->readChunk())
        body += *chunk;
    // With replies {2: (500, "x")}, the second upload gets 500 and is missing from received,
    // though its token is in tokens; the first and third are answered 200.
    if (const auto reply = m_replies.find(number); reply != m_replies.end()) {
        co_await request->respond(reply->first, {}, reply->second);
        co_return;
    }
    received.append({name, body});
    co_await request->respond(200, kJsonContentType, uploadSuccessBody(name));
}

} // namespace corvane::testing
