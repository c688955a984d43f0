#pragma once

#include "platform/async.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class QNetworkReply;

namespace corvane {

class UploadBody;

// One upload to a phone's upload server over Qt's HTTP client: a POST whose
// body is a file, read from disk in blocks of 2 MiB only as fast as the
// connection takes them, so a file is never held in memory whole. The body
// carries Content-Length and no chunked coding. Destroying the client closes
// its connection; destroying owner first ends the waits by raising.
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

    // Starts posting the file at path, announced as length bytes long; the
    // response must come within responseLimit of the last block.
    UploadClient(QObject *owner, QUrl uri, QList<std::pair<QByteArray, QByteArray>> headers, QString path,
                 qint64 length, std::chrono::milliseconds responseLimit);
    ~UploadClient() override;

    // Resumes once the connection is up. Raises PlatformError when it cannot
    // be made.
    QCoro::Task<> connected();

    // Resumes with the response: any status, with its body. Raises
    // PlatformError when the connection breaks, FileSystemError when the file
    // cannot be read, TimeoutError when the response does not come in time,
    // CancelledError after cancel().
    QCoro::Task<Response> response();

    // Ends the upload now; the server sees the body cut off.
    void cancel();

Q_SIGNALS:
    // A block of the file was read and handed to the request.
    void blockHanded(qint64 length);

private:
    void fail(std::exception_ptr error);
    void onFinished();
    void wakeLater();

    std::unique_ptr<UploadBody> m_body; // outlives the manager, which reads it
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_responseLimit;
    SingleWaiter m_waiter;
    bool m_connected = false;
    bool m_finished = false;
    std::exception_ptr m_failure;
    std::optional<Response> m_response;
};

} // namespace corvane
