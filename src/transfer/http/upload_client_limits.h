#pragma once

#include <chrono>

namespace corvane {

// The time limits of an upload to a phone, far beyond what a phone on slow
// Wi-Fi needs. Each ends the upload with an error that names it.
struct UploadClientLimits
{
    // From the start to a connection that is up (for "https", the TLS
    // handshake included).
    std::chrono::milliseconds connect{20000};
    // No byte of the request reaches the phone while some wait to.
    std::chrono::milliseconds stall{60000};
    // From the moment the phone has every byte of the request to the whole reply.
    std::chrono::milliseconds response{60000};
};

} // namespace corvane
