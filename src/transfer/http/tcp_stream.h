#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>

#include <functional>
#include <optional>

namespace corvane {

// One accepted TCP connection on its own descriptor. QTcpSocket closes the
// descriptor as soon as the peer stops sending, so it can neither answer a
// client that half-closes after its request nor shut down only its own
// sending side for a lingering close; this stream does both. It reads only
// when asked (the kernel holds back a sender nobody reads) and queues what it
// writes until the peer takes it.
class TcpStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpStream)

public:
    // Takes the descriptor over; it is closed with the stream.
    explicit TcpStream(qintptr descriptor, QObject *parent = nullptr);
    ~TcpStream() override;

    const QHostAddress &peerAddress() const { return m_peer; }
    // The kernel keeps at most about this much of what was written and not yet
    // taken by the peer.
    void limitSendBuffer(int bytes);

    // Up to size bytes into data; 0 when nothing is waiting, after the end of
    // the peer's input, or after a failure.
    qint64 read(char *data, qint64 size);
    // readable() follows while input, or its end, waits unread.
    void watchInput(bool watch);
    // The peer has shut down its sending side and everything before was read.
    bool inputEnded() const { return m_inputEnded; }

    void write(const QByteArray &bytes);
    qint64 unsent() const { return m_outgoing.size() - m_sentOffset; }
    // Shuts down the sending side once everything written has gone.
    void finishSending();

    // A read or write failed (or close() was called): nothing more goes through.
    bool isClosed() const { return m_descriptor < 0; }
    const std::optional<PlatformError> &failure() const { return m_failure; }
    // Closes at once; unread input makes the kernel reset the connection.
    void close();

Q_SIGNALS:
    void readable();
    // Part of the queue was sent.
    void sent();
    // A read or write failed; reported after the call that found it returns.
    void failed();

private:
    void flush();
    void fail(int error);

    int m_descriptor;
    QHostAddress m_peer;
    QSocketNotifier m_readNotifier;
    QSocketNotifier m_writeNotifier;
    QByteArray m_outgoing;
    qsizetype m_sentOffset = 0;
    bool m_inputEnded = false;
    bool m_finishSending = false;
    std::optional<PlatformError> m_failure;
};

// A QTcpServer that hands each accepted descriptor to a function instead of
// wrapping it in a QTcpSocket.
class TcpListener final : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpListener)

public:
    explicit TcpListener(std::function<void(qintptr)> accepted, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::function<void(qintptr)> m_accepted;
};

} // namespace corvane
