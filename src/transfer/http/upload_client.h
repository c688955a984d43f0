#pragma once

#include "platform/async.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

namespace corvane {

// One upload to a phone's upload server: an HTTP/1.1 POST on a connection of
// its own (TLS for "https"), whose body is a file read from disk in blocks of
// 2 MiB only as fast as the connection takes them, so a file is never held in
// memory whole. The body carries Content-Length and no chunked coding; the
// response is read with Beast's parser. Qt's own HTTP client would hand the
// body to its network thread 16 KiB per thread round trip, which caps a
// transfer far below what the link carries. Destroying the client closes its
// connection; destroying owner first ends the waits by raising.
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
    // response must come within responseLimit of the last block. Raises
    // PlatformError for a URI it cannot post to or a header that would not
    // stay one header.
    UploadClient(QObject *owner, QUrl uri, QList<std::pair<QByteArray, QByteArray>> headers, QString path,
                 qint64 length, std::chrono::milliseconds responseLimit);
    ~UploadClient() override;

    // Resumes once the connection is up (and, for "https", encrypted).
    // Raises PlatformError when it cannot be made.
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
    using ResponseParser = boost::beast::http::response_parser<boost::beast::http::string_body>;

    void onConnected();
    void sendMore();
    void readResponse(bool atEnd);
    void onSocketError();
    void fail(std::exception_ptr error);
    void finish();
    void wakeLater();

    QFile m_file;
    qint64 m_remaining;
    QByteArray m_head; // the request head, until the connection is up
    std::unique_ptr<QTcpSocket> m_socket;
    std::optional<ResponseParser> m_parser;
    QByteArray m_input; // received, not yet parsed
    QTimer m_responseLimit;
    SingleWaiter m_waiter;
    bool m_connected = false;
    bool m_finished = false;
    std::exception_ptr m_failure;
    std::optional<Response> m_response;
};

} // namespace corvane
