#pragma once

#include "platform/errors.h"
#include "transfer/http/request_parser.h"
#include "transfer/http/upload_limits.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace corvane {

class UploadRequest;
class UploadServer;

// The errors of the upload server's parts, one text each.
QString socketErrorCode(QAbstractSocket::SocketError error);
PlatformError serverClosedError();
PlatformError connectionClosedError();

// One TCP connection of the upload server: parses its requests one after
// another and hands each to the server once its head is complete. Holds a
// small input buffer until a handler reads a body; cuts a connection whose
// head, next request or body takes longer than the limits allow.
class UploadConnection final : public QObject
{
public:
    using Pull = RequestParser::Pull;

    UploadConnection(QTcpSocket *socket, UploadServer *server, const UploadLimits &limits);
    ~UploadConnection() override;

    Pull pullBody(QByteArray &chunk);
    void sendReply(int status, const QByteArray &contentType, const QByteArray &body);
    qint64 unsent() const { return m_socket->bytesToWrite(); }
    bool lost() const { return m_lost; }
    void replied();
    void abandoned(UploadRequest *request);
    void forceClose();

private:
    enum class Phase { Idle, Head, Request, Closing };

    void startRequest();
    void readHead();
    void beginRequest(RequestHead head);
    void refuseMalformed(int status);
    void continueAfterReply();
    void timedOut();
    // Cuts the connection; a handler waiting on it fails with reason.
    void cut(const PlatformError &reason);
    void onDisconnected();
    bool fetchInput();

    QTcpSocket *m_socket;
    QPointer<UploadServer> m_server;
    UploadLimits m_limits;
    RequestParser m_parser;
    QTimer m_deadline; // the limit of the current phase
    Phase m_phase = Phase::Head;
    UploadRequest *m_request = nullptr; // the request being handled; it tells us when it goes
    bool m_reading = false; // a handler reads a body: the input may grow to its full size
    bool m_expectsContinue = false;
    bool m_continueSent = false;
    bool m_keepAlive = true;
    bool m_closeAfterReply = false;
    std::optional<PlatformError> m_cutReason;
    bool m_lost = false;
};

} // namespace corvane
