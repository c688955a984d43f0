#pragma once

#include "platform/errors.h"
#include "transfer/http/request_parser.h"
#include "transfer/http/tcp_stream.h"
#include "transfer/http/upload_limits.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

class UploadRequest;
class UploadServer;

// The errors of the upload server's parts, one text each.
QString socketErrorCode(QAbstractSocket::SocketError error);
PlatformError serverClosedError();
PlatformError connectionClosedError();

// One TCP connection of the upload server: parses its requests one after
// another and hands each to the server once its head is complete. Reads only
// what a head or a handler needs; cuts a connection whose head, next request,
// body or reply takes longer than the limits allow. A reply that ends the
// connection is followed by a lingering close, so the client reads it instead
// of a reset.
class UploadConnection final : public QObject
{
public:
    using Pull = RequestParser::Pull;
    using Clock = std::chrono::steady_clock;

    UploadConnection(std::unique_ptr<TcpStream> stream, UploadServer *server, const UploadLimits &limits);
    ~UploadConnection() override;

    const QHostAddress &peerAddress() const { return m_stream->peerAddress(); }
    // A handler holds this connection's request and has not turned it down:
    // it has yet to answer, or reads the body. Never closed to make room. (A
    // handler refuses a request as soon as it gets it, so nobody holds a
    // connection this way without the token.)
    bool holdsAdmittedRequest() const { return m_request && (m_reading || !m_replying); }
    // Since when the connection has been without an admitted request.
    Clock::time_point idleSince() const { return m_idleSince; }
    // Closed to make room for a newcomer.
    void evict();

    Pull pullBody(QByteArray &chunk);
    void sendReply(int status, const QByteArray &contentType, const QByteArray &body);
    qint64 unsent() const { return m_stream->unsent(); }
    bool lost() const { return m_lost; }
    void replied();
    void abandoned(UploadRequest *request);
    void forceClose();

private:
    enum class Phase { Idle, Head, Request, Lingering, Closed };

    void onReadable();
    void onSent();
    void startRequest();
    void readHead();
    void beginRequest(RequestHead head);
    // A reply before the request's end; the connection closes lingering.
    void replyEarly(int status);
    void continueAfterReply();
    void lingerThenClose();
    void discardInput();
    void timedOut();
    // Closes at once; a handler waiting on the connection fails with reason.
    void cut(const PlatformError &reason);
    void closeNow();
    bool fetchInput();

    std::unique_ptr<TcpStream> m_stream;
    QPointer<UploadServer> m_server;
    UploadLimits m_limits;
    RequestParser m_parser;
    QTimer m_deadline; // the limit of the current phase
    Phase m_phase = Phase::Head;
    Clock::time_point m_idleSince = Clock::now();
    UploadRequest *m_request = nullptr; // the request being handled; it tells us when it goes
    bool m_reading = false; // a handler reads a body: the request was admitted
    bool m_expectsContinue = false;
    bool m_continueSent = false;
    bool m_keepAlive = true;
    bool m_replying = false; // a reply waits to be taken by the peer
    bool m_closeAfterReply = false;
    qint64 m_lingerLeft = 0;
    std::optional<PlatformError> m_cutReason;
    bool m_lost = false;
};

} // namespace corvane
