// The request path of the upload server: bytes from the network, in pieces
// of any size, through the connection's parser, admission by method and
// token, and the requested name as it is cleaned for saving.

#include "fuzz_support.h"

#include "storage/file_names.h"
#include "platform/errors.h"
#include "transfer/http/request_parser.h"
#include "transfer/upload_protocol.h"

using namespace corvane;
using namespace corvane::fuzz;

namespace {

const QString kCurrentToken = QStringLiteral("1234567890123456");

void checkHead(const RequestHead &head)
{
    FUZZ_CHECK(!head.method.isEmpty());
    int hosts = 0;
    QByteArray codings;
    for (const auto &[name, value] : head.headers) {
        FUZZ_CHECK(!name.isEmpty() && name == name.toLower());
        FUZZ_CHECK(!value.contains('\r') && !value.contains('\n'));
        hosts += name == "host";
        if (name == "transfer-encoding")
            codings += ',' + value;
    }
    // A head that comes out has one Host at most, and a body whose end is
    // known: no coding, or chunked alone.
    FUZZ_CHECK(hosts <= 1);
    if (!codings.isEmpty()) {
        QByteArray named;
        for (const QByteArray &coding : codings.split(','))
            named += coding.trimmed().isEmpty() ? QByteArray() : coding.trimmed().toLower() + ' ';
        FUZZ_CHECK(named == "chunked ");
    }
    try {
        const std::optional<QString> token = headerValue(head.headers, QString::fromLatin1(kTokenHeader));
        if (admitsUpload(head.method, token, kCurrentToken))
            FUZZ_CHECK(head.method == QLatin1String("POST") && token == kCurrentToken);
        FUZZ_CHECK(!admitsUpload(head.method, token, std::nullopt));
        const QString requested = requestedFileName(headerValue(head.headers, QString::fromLatin1(kFileNameB64Header)),
                                                    headerValue(head.headers, QString::fromLatin1(kFileNameHeader)));
        checkCleanedName(sanitizeFileName(requested));
    } catch (const PlatformError &error) {
        FUZZ_CHECK(error.code() == QLatin1String("http-duplicate-header"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose how the rest arrives: piece and chunk sizes.
    const qsizetype piece = 1 + data[0] % 64 * (data[0] >= 128 ? 256 : 1);
    const qsizetype chunkSize = 1 + data[1] % 32 * 512;
    const QByteArray stream = bytes(data + 2, size - 2);

    RequestParser parser;
    qsizetype offset = 0;
    const auto feed = [&] {
        if (offset >= stream.size())
            return false;
        const qsizetype count = std::min(piece, stream.size() - offset);
        std::memcpy(parser.inputSpace(count), stream.constData() + offset, static_cast<size_t>(count));
        parser.commitInput(count);
        offset += count;
        return true;
    };

    for (int request = 0; request < 16; ++request) {
        std::optional<RequestHead> head;
        try {
            while (!(head = parser.parseHead())) {
                // A head is never held beyond the parser's limit.
                FUZZ_CHECK(parser.buffered() <= 8192 + piece);
                if (!feed())
                    return 0;
            }
        } catch (const MalformedRequest &error) {
            FUZZ_CHECK(error.status() == 400 || error.status() == 431 || error.status() == 501);
            FUZZ_CHECK(parser.broken());
            return 0;
        }
        checkHead(*head);

        qint64 received = 0;
        try {
            for (;;) {
                QByteArray chunk;
                const RequestParser::Pull pull = parser.pullBody(chunk, chunkSize);
                if (pull == RequestParser::Pull::End)
                    break;
                if (pull == RequestParser::Pull::Chunk) {
                    FUZZ_CHECK(!chunk.isEmpty() && chunk.size() <= chunkSize);
                    received += chunk.size();
                    FUZZ_CHECK(received <= offset);
                } else {
                    // Nor is a chunk line or a trailer section.
                    FUZZ_CHECK(parser.buffered() <= 8192);
                    if (!feed())
                        return 0;
                }
            }
        } catch (const MalformedRequest &error) {
            FUZZ_CHECK(error.status() == 400);
            FUZZ_CHECK(parser.broken());
            return 0;
        }
        FUZZ_CHECK(parser.bodyDone());
        if (head->contentLength)
            FUZZ_CHECK(received == *head->contentLength);
        if (!head->keepAlive)
            return 0;
        parser.startRequest();
    }
    return 0;
}
