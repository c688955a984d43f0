#include "transfer/http/request_parser.h"

#include "platform/errors.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace corvane {

namespace http = boost::beast::http;

namespace {

// The longest chunk line or trailer section taken, as long as the parser's
// limit for a head.
constexpr qsizetype kLineLimit = 8 * 1024;

using Fields = http::request_parser<http::buffer_body>::value_type;

bool isToken(boost::beast::string_view text)
{
    static constexpr boost::beast::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || kSymbols.find(c) != kSymbols.npos;
    });
}

boost::beast::string_view trimmed(boost::beast::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One transfer coding of a Transfer-Encoding list: its name, or none when the
// element is not a token with optional parameters; chunked takes none.
struct Coding
{
    std::optional<boost::beast::string_view> name;
    bool hasParameters = false;
};

// The framing of a request whose head is complete: a reply status when it
// cannot be read safely. A transfer coding that does not end in chunked leaves
// the body's end unknown, so the bytes after the head could be taken for
// another request; a coding applied before chunked is one we do not undo.
// Accepted codings must also be what the parser itself took for chunked.
std::optional<int> framingRefusal(const Fields &message, bool parsedAsChunked)
{
    int hosts = 0;
    bool hasCodings = false;
    std::vector<Coding> codings;
    for (const auto &field : message) {
        if (field.name() == http::field::host)
            ++hosts;
        if (field.name() != http::field::transfer_encoding)
            continue;
        hasCodings = true;
        boost::beast::string_view rest = field.value();
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            const boost::beast::string_view element = trimmed(rest.substr(0, comma));
            rest = comma == rest.npos ? boost::beast::string_view() : rest.substr(comma + 1);
            if (element.empty())
                continue; // empty list elements carry nothing
            const size_t semicolon = element.find(';');
            const boost::beast::string_view name = trimmed(element.substr(0, semicolon));
            codings.push_back({isToken(name) ? std::optional(name) : std::nullopt, semicolon != element.npos});
        }
    }
    if (hosts > 1 || (hosts == 0 && message.version() >= 11))
        return 400;
    if (!hasCodings)
        return std::nullopt;
    // In HTTP/1.0 a Transfer-Encoding means faulty framing, whatever it says.
    if (message.version() < 11 || codings.empty())
        return 400;
    if (std::any_of(codings.begin(), codings.end(), [](const Coding &coding) { return !coding.name; }))
        return 400;
    const auto isChunked = [](const Coding &coding) { return boost::beast::iequals(*coding.name, "chunked"); };
    if (!isChunked(codings.back()) || codings.back().hasParameters || !parsedAsChunked)
        return 400;
    if (std::any_of(codings.begin(), codings.end() - 1, isChunked))
        return 400; // chunked twice
    return codings.size() > 1 ? std::optional<int>(501) : std::nullopt;
}

} // namespace

std::optional<QString> headerValue(const QList<std::pair<QByteArray, QByteArray>> &headers, const QString &name)
{
    const QByteArray key = name.toLatin1().toLower();
    std::optional<QString> found;
    for (const auto &[fieldName, value] : headers) {
        if (fieldName != key)
            continue;
        if (found)
            throw PlatformError(QStringLiteral("http-duplicate-header"), QStringLiteral("More than one value for header ") + name);
        found = QString::fromLatin1(value);
    }
    return found;
}

RequestParser::RequestParser()
{
    startRequest();
}

void RequestParser::startRequest()
{
    m_parser.emplace();
    // Uploads have no size limit. (Boost 1.74 compares a disabled limit
    // wrongly, so the largest value stands for none.)
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_needMore = false;
}

char *RequestParser::inputSpace(qsizetype size)
{
    const qsizetype kept = buffered();
    if (m_inputStart > 0 && kept > 0)
        std::memmove(m_input.data(), m_input.constData() + m_inputStart, static_cast<size_t>(kept));
    m_inputStart = 0;
    m_input.resize(kept + size);
    m_spaceStart = kept;
    return m_input.data() + kept;
}

void RequestParser::commitInput(qsizetype count)
{
    m_input.resize(m_spaceStart + std::max<qsizetype>(count, 0));
    if (count > 0)
        m_needMore = false;
}

std::optional<RequestHead> RequestParser::parseHead()
{
    while (buffered() > 0) {
        boost::system::error_code error;
        const size_t used = m_parser->put(
            boost::asio::buffer(m_input.constData() + m_inputStart, static_cast<size_t>(buffered())), error);
        m_inputStart += static_cast<qsizetype>(used);
        if (m_parser->is_header_done())
            break;
        if (error == http::error::need_more)
            return std::nullopt;
        if (error) {
            m_broken = true;
            throw MalformedRequest(error == http::error::header_limit ? 431 : 400);
        }
        if (used == 0)
            return std::nullopt;
    }
    if (!m_parser->is_header_done())
        return std::nullopt;

    const auto &message = m_parser->get();
    if (const std::optional<int> refusal = framingRefusal(message, m_parser->chunked())) {
        m_broken = true;
        throw MalformedRequest(*refusal);
    }
    RequestHead head;
    for (const auto &field : message) {
        const auto name = field.name_string();
        const auto value = field.value();
        head.headers.append({QByteArray(name.data(), static_cast<qsizetype>(name.size())).toLower(),
                             QByteArray(value.data(), static_cast<qsizetype>(value.size()))});
    }
    const auto method = message.method_string();
    head.method = QString::fromLatin1(QByteArray(method.data(), static_cast<qsizetype>(method.size())));
    if (const auto length = m_parser->content_length())
        head.contentLength = static_cast<qint64>(std::min<std::uint64_t>(*length, std::numeric_limits<qint64>::max()));
    head.keepAlive = message.keep_alive();
    // HTTP/1.0 has no interim replies.
    head.expectsContinue = message.version() >= 11 && !m_parser->is_done()
                           && boost::beast::iequals(message[http::field::expect], boost::beast::string_view("100-continue"));
    return head;
}

RequestParser::Pull RequestParser::pullBody(QByteArray &chunk, qsizetype chunkSize)
{
    for (;;) {
        if (m_parser->is_done())
            return Pull::End;
        if (needsInput())
            return Pull::NeedData;
        if (m_chunk.size() != chunkSize)
            m_chunk.resize(chunkSize);
        auto &body = m_parser->get().body();
        body.data = m_chunk.data();
        body.size = static_cast<size_t>(m_chunk.size());
        boost::system::error_code error;
        m_inputStart += static_cast<qsizetype>(
            m_parser->put(boost::asio::buffer(m_input.constData() + m_inputStart, static_cast<size_t>(buffered())), error));
        const qsizetype produced = m_chunk.size() - static_cast<qsizetype>(body.size);
        // The parser bounds a head but not a chunk's size line or the
        // trailer fields: without this, one that never ends would grow the
        // input for as long as the client sends.
        if (error == http::error::need_more && buffered() > kLineLimit)
            error = http::error::bad_chunk;
        if (error == http::error::need_more)
            m_needMore = true;
        else if (error && error != http::error::need_buffer) {
            m_broken = true;
            throw MalformedRequest(400);
        }
        if (produced > 0) {
            m_chunk.truncate(produced);
            chunk = m_chunk;
            return Pull::Chunk;
        }
    }
}

void RequestParser::shrink()
{
    m_input = m_input.mid(m_inputStart);
    m_inputStart = 0;
    m_chunk = QByteArray();
}

} // namespace corvane
