/*
 * Carries bytes over a non-blocking socket for an event loop. write() tries to send at once
 * through flush(); what the kernel refuses stays in m_outgoing, and the write notifier calls
 * flush() again when there is room. Input moves only when the owner calls read(), usually after
 * readable(), which watchInput() turns on. An error in either direction goes through fail(), which
 * stores the cause, closes the descriptor and reports later. The listener passes each new
 * descriptor to a callback.
 */
#include "transfer/http/tcp_stream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL; // a peer gone raises EPIPE, not SIGPIPE
#else
constexpr int kSendFlags = 0;
#endif

QHostAddress peerOf(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // An empty address results when the peer has already gone and the system can no longer name
    // it.
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

} // namespace

TcpStream::TcpStream(qintptr descriptor, QObject *parent)
    : QObject(parent)
    , m_descriptor(static_cast<int>(descriptor))
    , m_peer(peerOf(m_descriptor))
    , m_readNotifier(descriptor, QSocketNotifier::Read)
    , m_writeNotifier(descriptor, QSocketNotifier::Write)
{
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    // Qt enables a notifier on construction. Both stay off until watchInput() asks for input or
    // flush() leaves bytes behind.
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    connect(&m_readNotifier, &QSocketNotifier::activated, this, [this] { Q_EMIT readable(); });
    connect(&m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        // flush() may send nothing, or fail, so the signal depends on the queue having shrunk.
        const qint64 before = unsent();
        flush();
        if (unsent() < before)
            Q_EMIT sent();
    });
}

TcpStream::~TcpStream()
{
    close();
}

void TcpStream::limitSendBuffer(int bytes)
{
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

qint64 TcpStream::read(char *data, qint64 size)
{
    if (isClosed() || m_inputEnded || size <= 0)
        return 0;
    for (;;) {
        const ssize_t got = ::recv(m_descriptor, data, static_cast<size_t>(size), 0);
        if (got > 0)
            return got;
        if (got == 0) {
            m_inputEnded = true;
            // A socket at its end stays readable, so a notifier left on would fire without pause.
            m_readNotifier.setEnabled(false);
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(errno);
        return 0;
    }
}

void TcpStream::watchInput(bool watch)
{
    if (!isClosed())
        m_readNotifier.setEnabled(watch && !m_inputEnded);
}

void TcpStream::write(const QByteArray &bytes)
{
    if (isClosed() || bytes.isEmpty())
        return;
    if (m_sentOffset == m_outgoing.size()) {
        m_outgoing = bytes;
        m_sentOffset = 0;
    } else {
        // Appends behind the bytes still waiting, which keeps the order; m_sentOffset still marks
        // the first unsent one.
        m_outgoing += bytes;
    }
    flush();
}

void TcpStream::finishSending()
{
    m_finishSending = true;
    flush();
}

void TcpStream::flush()
{
    while (!isClosed() && unsent() > 0) {
        const ssize_t count = ::send(m_descriptor, m_outgoing.constData() + m_sentOffset, static_cast<size_t>(unsent()), kSendFlags);
        if (count >= 0) {
            // The kernel may take only a part: of 10 bytes with 4 taken, the offset is 4 and the
            // next round offers the other 6.
            m_sentOffset += count;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(errno);
        break;
    }
    if (isClosed())
        return;
    const bool pending = unsent() > 0;
    m_writeNotifier.setEnabled(pending);
    if (!pending) {
        m_outgoing = QByteArray();
        m_sentOffset = 0;
        if (m_finishSending) {
            // Cleared so that a later flush() does not shut the side down twice.
            m_finishSending = false;
            ::shutdown(m_descriptor, SHUT_WR);
        }
    }
}

void TcpStream::fail(int error)
{
    m_failure = PlatformError(QStringLiteral("connection-closed"), QString::fromLocal8Bit(std::strerror(error)));
    close();
    QMetaObject::invokeMethod(this, &TcpStream::failed, Qt::QueuedConnection);
}

void TcpStream::close()
{
    if (isClosed())
        return;
    // The notifiers go off before the descriptor closes, as the system may give its number to
    // another file at once.
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    ::close(std::exchange(m_descriptor, -1));
}

TcpListener::TcpListener(std::function<void(qintptr)> accepted, QObject *parent)
    : QTcpServer(parent)
    , m_accepted(std::move(accepted))
{
}

void TcpListener::incomingConnection(qintptr descriptor)
{
    // Nothing here closes the descriptor: the function takes it over.
    m_accepted(descriptor);
}

} // namespace corvane
