#pragma once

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
    // Open at once; more are closed as they come, without reading them.
    int connections = 128;
};

} // namespace corvane
