#pragma once

#include "platform/errors.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <optional>

namespace corvane {

class UploadRequest;
class UploadServer;

// The errors of the upload server's parts, one text each.
QString socketErrorCode(QAbstractSocket::SocketError error);
PlatformError serverClosedError();
PlatformError connectionClosedError();

// One TCP connection of the upload server: parses its requests one after
// another and hands each to the server once its header is complete.
class UploadConnection final : public QObject
{
public:
    enum class Pull { Chunk, End, NeedData };

    UploadConnection(QTcpSocket *socket, UploadServer *server);
    ~UploadConnection() override;

    Pull pullBody(QByteArray &chunk);
    void sendReply(int status, const QByteArray &contentType, const QByteArray &body);
    qint64 unsent() const { return m_socket->bytesToWrite(); }
    bool lost() const { return m_lost; }
    void replied();
    void abandoned(UploadRequest *request);
    void forceClose();

private:
    enum class Phase { Header, Request, Drain, Closing };
    using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

    void startRequest();
    void readHeader();
    void beginRequest();
    void refuseMalformed(const boost::system::error_code &error);
    void drainBody();
    void continueAfterReply();
    void onDisconnected();
    bool fetchInput();
    qsizetype available() const { return m_input.size() - m_inputStart; }

    QTcpSocket *m_socket;
    QPointer<UploadServer> m_server;
    std::optional<Parser> m_parser;
    Phase m_phase = Phase::Header;
    UploadRequest *m_request = nullptr; // the request being handled; it tells us when it goes
    QByteArray m_input;
    qsizetype m_inputStart = 0;
    QByteArray m_chunk;
    bool m_needMore = false;
    bool m_expectsContinue = false;
    bool m_continueSent = false;
    bool m_keepAlive = true;
    bool m_broken = false; // the byte stream can no longer be parsed
    bool m_closeAfterReply = false;
    bool m_forced = false;
    bool m_lost = false;
};

} // namespace corvane
