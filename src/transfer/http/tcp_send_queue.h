#pragma once

#include <QtGlobal>

namespace corvane {

// Bytes written to a connected TCP socket that its peer has not acknowledged
// yet: the system's send queue. 0 for no socket, and where the system does
// not tell.
qint64 unacknowledgedBytes(qintptr socket);

// Makes the next close of the socket reset the connection at once, dropping
// what the system has not sent yet, instead of sending that first: the peer
// learns at once that the request was given up.
void resetOnClose(qintptr socket);

} // namespace corvane
