/*
 * Asks the system how much of a socket's output still lacks an acknowledgement, and sets a socket
 * to drop that output and reset on close; a negative descriptor makes both calls do nothing.
 */
#include "transfer/http/tcp_send_queue.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#if defined(Q_OS_LINUX)
#include <linux/sockios.h>
#endif

namespace corvane {

qint64 unacknowledgedBytes(qintptr socket)
{
    if (socket < 0)
        return 0;
    int queued = 0;
#if defined(Q_OS_LINUX)
    if (::ioctl(static_cast<int>(socket), SIOCOUTQ, &queued) != 0)
        return 0;
#elif defined(Q_OS_MACOS)
    socklen_t size = sizeof queued;
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_NWRITE, &queued, &size) != 0)
        return 0;
#endif
    // Still 0 where neither system call above is compiled in.
    return queued;
}

void resetOnClose(qintptr socket)
{
    if (socket < 0)
        return;
    const linger immediately{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
}

} // namespace corvane
