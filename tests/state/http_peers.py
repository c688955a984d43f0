#!/usr/bin/env python3
"""HTTP clients that the upload server's tests cannot build with Qt: a client
that half-closes, Python's own http.client, a sender that never stops, and a
pipeliner that never reads. Each prints one line with what it saw.

  http_peers.py half-close PORT SIZE HEADER...       -> "STATUS <code> <closed|open>"
  http_peers.py http-client PORT SIZE HEADER...      -> "STATUS <code>" or "ERROR <exception>"
  http_peers.py keep-writing PORT SECONDS HEADER...  -> "STATUS <code> SENT <bytes> ENDED <ms after the reply>"
  http_peers.py pipeline PORT SECONDS                -> "CLOSED <ms after the last progress>" or "OPEN"

HEADER is "name: value"; every request goes to 127.0.0.1:PORT.
"""

import http.client
import socket
import sys
import time


def head(size, headers, method="POST"):
    lines = [f"{method} /upload HTTP/1.1", "host: 127.0.0.1"] + headers
    if size is not None:
        lines.append(f"content-length: {size}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def status_of(reply):
    line = reply.split(b"\r\n", 1)[0].split(b" ")
    return line[1].decode() if len(line) > 1 and reply.startswith(b"HTTP/") else "none"


def half_close(port, size, headers):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as peer:
        peer.sendall(head(size, headers) + b"h" * size)
        peer.shutdown(socket.SHUT_WR)
        reply, closed = b"", False
        try:
            while True:
                data = peer.recv(65536)
                if not data:
                    closed = True
                    break
                reply += data
        except OSError:
            pass
        print("STATUS", status_of(reply), "closed" if closed else "open")


def http_client(port, size, headers):
    # What a plain client does: the whole body first, then the reply.
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.putrequest("POST", "/upload", skip_accept_encoding=True)
        for header in headers:
            name, value = header.split(":", 1)
            connection.putheader(name, value.strip())
        if not any(h.lower().startswith(("content-length:", "transfer-encoding:")) for h in headers):
            connection.putheader("content-length", str(size))
        connection.endheaders()
        piece = b"b" * (1 << 20)
        left = size
        while left > 0:
            connection.send(piece[: min(left, len(piece))])
            left -= min(left, len(piece))
        print("STATUS", connection.getresponse().status)
    except Exception as error:  # what the client saw is the result
        print("ERROR", type(error).__name__)
    finally:
        connection.close()


def keep_writing(port, seconds, headers):
    peer = socket.create_connection(("127.0.0.1", port), timeout=30)
    peer.setblocking(False)
    pending = head(10**12, headers)
    piece = b"k" * 65536
    reply, sent, replied_at = b"", 0, None
    deadline = time.monotonic() + seconds
    reading, ended = True, False
    # Ends when a write fails: the server's end of input alone is not the end.
    while time.monotonic() < deadline and not ended:
        try:
            data = peer.recv(65536) if reading else b""
            reading = bool(data)
            reply += data
            if replied_at is None and b"\r\n\r\n" in reply:
                replied_at = time.monotonic()
        except BlockingIOError:
            pass
        except OSError:
            reading = False
        try:
            count = peer.send(pending or piece)
            if pending:
                pending = pending[count:]
            else:
                sent += count
        except BlockingIOError:
            time.sleep(0.001)
        except OSError:
            ended = True
    peer.close()
    after = -1 if replied_at is None or not ended else int((time.monotonic() - replied_at) * 1000)
    print("STATUS", status_of(reply), "SENT", sent, "ENDED", after)


def pipeline(port, seconds):
    peer = socket.socket()
    peer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # before connecting: a small window
    peer.connect(("127.0.0.1", port))
    peer.settimeout(0.05)
    requests = head(None, [], method="GET") * 64
    progress = time.monotonic()
    deadline = progress + seconds
    while time.monotonic() < deadline:
        try:
            peer.send(requests)
            progress = time.monotonic()
        except socket.timeout:
            pass
        except OSError:
            print("CLOSED", int((time.monotonic() - progress) * 1000))
            return
    print("OPEN")


def main():
    command, port = sys.argv[1], int(sys.argv[2])
    if command == "half-close":
        half_close(port, int(sys.argv[3]), sys.argv[4:])
    elif command == "http-client":
        http_client(port, int(sys.argv[3]), sys.argv[4:])
    elif command == "keep-writing":
        keep_writing(port, float(sys.argv[3]), sys.argv[4:])
    elif command == "pipeline":
        pipeline(port, float(sys.argv[3]))
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
