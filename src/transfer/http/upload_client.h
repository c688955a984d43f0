#pragma once

#include "platform/async.h"
#include "transfer/http/upload_client_limits.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace corvane {

// One upload to a phone's upload server: an HTTP/1.1 POST on a connection of
// its own (TLS for "https"), made by libcurl on a thread of its own, so that
// the body goes out at the link's pace whatever the event loop is doing.
//
// The request is the request line, Host, Content-Type
// application/octet-stream, Content-Length, the headers given, in their
// order, and "Connection: close": nothing else (no Accept, no Expect, no
// proxy, whatever the environment says). The body is the file at path, read
// in blocks of up to 2 MiB as the connection takes them, so a file is never
// held in memory whole.
//
// The limits end the upload with an error that names them. The phone's reply
// counts only once the phone has the whole request: a 2xx reply that comes
// earlier fails the upload; any other early reply is returned (a refusal).
// Destroying the client ends the upload at once, resetting the connection;
// destroying owner first ends the waits by raising.
class UploadClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadClient)

public:
    static constexpr qint64 kBlockSize = 2 * 1024 * 1024;

    struct Response
    {
        int status = 0;
        QByteArray body;
    };

    // Starts posting the file at path, announced as length bytes long.
    // Raises PlatformError for a URI it cannot post to or a header that would
    // not stay one header.
    UploadClient(QObject *owner, QUrl uri, QList<std::pair<QByteArray, QByteArray>> headers, QString path,
                 qint64 length, UploadClientLimits limits = {});
    ~UploadClient() override;

    // Resumes once the connection is up (and, for "https", encrypted).
    // Raises PlatformError when it cannot be made, TimeoutError when it is
    // not made in time.
    QCoro::Task<> connected();

    // Resumes with the response: any status, with its body. Raises
    // PlatformError when the connection breaks, the body makes no progress or
    // a success reply comes early, FileSystemError when the file cannot be
    // read, TimeoutError when the response does not come in time,
    // CancelledError after cancel().
    QCoro::Task<Response> response();

    // Ends the upload now; the phone sees the connection reset.
    void cancel();

Q_SIGNALS:
    // A block of the file was read and handed to the connection.
    void blockHanded(qint64 length);

private:
    class Transfer; // the side that runs on the upload's thread

    void onConnected();
    void onFinished(std::optional<Response> response, std::exception_ptr failure);
    // Ends the waits: with the response, or with failure when there is one.
    void finish(std::exception_ptr failure);
    void wakeLater();

    std::unique_ptr<Transfer> m_transfer;
    std::thread m_thread;
    SingleWaiter m_waiter;
    bool m_connected = false;
    bool m_finished = false;
    std::exception_ptr m_failure;
    std::optional<Response> m_response;
};

} // namespace corvane
