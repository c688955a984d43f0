#include "transfer/http/request_parser.h"

#include "platform/errors.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <cstring>
#include <limits>

namespace corvane {

namespace http = boost::beast::http;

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
    head.expectsContinue = !m_parser->is_done()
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
        if (error == http::error::need_more)
            m_needMore = true;
        else if (error && error != http::error::need_buffer) {
            m_broken = true;
            throw PlatformError(QStringLiteral("http-bad-body"), QString::fromStdString(error.message()));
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
