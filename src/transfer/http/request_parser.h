#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <optional>
#include <utility>

namespace corvane {

// What the handler of a request sees of its head.
struct RequestHead
{
    QString method;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case, in arrival order
    std::optional<qint64> contentLength;
    bool keepAlive = true;
    bool expectsContinue = false; // and the body has not been sent yet
};

// The value of header name (matched without regard to case); none when
// absent. Raises PlatformError when the header occurs more than once.
std::optional<QString> headerValue(const QList<std::pair<QByteArray, QByteArray>> &headers, const QString &name);

// The HTTP/1.1 side of one connection, without the socket: the bytes that
// arrive go into input(), and come out as one request head after another,
// each followed by its body in chunks (Beast's parser: chunked coding, the
// header size limit, no body size limit). Holds at most what it was given
// plus one chunk.
class RequestParser final
{
public:
    enum class Pull { Chunk, End, NeedData };

    RequestParser();

    // Starts on the next request of the connection; unparsed input is kept.
    void startRequest();
    // Unparsed bytes.
    qsizetype buffered() const { return m_input.size() - m_inputStart; }
    // Room for up to size more bytes at the end of the input; commitInput()
    // then tells how many were written there.
    char *inputSpace(qsizetype size);
    void commitInput(qsizetype count);
    // True when the parser cannot go on without more input.
    bool needsInput() const { return buffered() == 0 || m_needMore; }

    // Parses as much of the head as the input holds; the head once complete.
    // Raises MalformedRequest when the bytes are not an HTTP request, or not
    // one whose framing can be trusted (Host, Transfer-Encoding).
    std::optional<RequestHead> parseHead();
    // The next piece of the body (at most chunkSize bytes); NeedData when the
    // input ran out first. Raises MalformedRequest for a malformed body.
    Pull pullBody(QByteArray &chunk, qsizetype chunkSize);
    bool bodyDone() const { return m_parser->is_done(); }
    // The byte stream could not be parsed: the connection cannot carry another request.
    bool broken() const { return m_broken; }
    // Gives back the body buffers, keeping only unparsed bytes.
    void shrink();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

    std::optional<Parser> m_parser;
    QByteArray m_input;
    qsizetype m_inputStart = 0;
    qsizetype m_spaceStart = 0;
    QByteArray m_chunk;
    bool m_needMore = false;
    bool m_broken = false;
};

// A request that cannot be read; status is the reply it gets: 400, 431 for a
// head over the size limit, 501 for a transfer coding we do not implement.
class MalformedRequest final : public std::exception
{
public:
    explicit MalformedRequest(int status)
        : m_status(status)
    {
    }
    int status() const { return m_status; }
    const char *what() const noexcept override { return "malformed HTTP request"; }

private:
    int m_status;
};

} // namespace corvane
