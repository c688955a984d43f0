#pragma once

#include <QtGlobal>

#include <chrono>

namespace corvane {

// What the upload server allows a connection, before and after a request is
// admitted. The defaults are far beyond what a phone on slow Wi-Fi needs and
// keep anyone else on the network from holding the server's sockets or memory.
struct UploadLimits
{
    // From a connection's start, or a request's first byte, to its complete head.
    std::chrono::milliseconds head{30000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idle{75000};
    // No byte of a body while its handler waits for one: the upload fails.
    std::chrono::milliseconds bodyStall{60000};
    // No byte of a reply taken by the peer while one waits to be sent: the
    // connection is cut.
    std::chrono::milliseconds replyStall{30000};
    // Reply bytes the peer has not taken yet, kept for a connection (its
    // socket's send buffer; the kernel may double it). A connection reads no
    // further request while its reply waits.
    int replyBuffer = 64 * 1024;
    // After a reply sent before the request's end (a refusal, a malformed
    // request, a failed save), the connection shuts down its sending side and
    // reads and discards what still arrives, up to this long and this much,
    // so that the client reads the reply instead of a reset. Enough for a
    // client that reads its reply only after sending a photo's body.
    std::chrono::milliseconds lingerTime{2000};
    qint64 lingerBytes = 128 * 1024 * 1024;
    // Open at once. A newcomer beyond either cap makes room by closing the
    // connection that has waited longest without an admitted request (of the
    // same peer address, for the second cap); when every one holds an
    // admitted upload, the newcomer is closed unread.
    int connections = 128;
    int connectionsPerPeer = 16;
};

} // namespace corvane
