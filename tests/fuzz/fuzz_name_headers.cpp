// The two file-name headers of an upload: the Base64 decoder (both
// alphabets), the percent decoder, and the choice between them.

#include "fuzz_support.h"

#include "transfer/upload_protocol.h"

using namespace corvane;
using namespace corvane::fuzz;

namespace {

// Every byte of the name's UTF-8 as an escape, spaces as "+": what a sender
// may put into the plain name header.
QString percentEncoded(const QString &name, bool spacesAsPlus)
{
    QString encoded;
    for (const char byte : name.toUtf8()) {
        if (spacesAsPlus && byte == ' ')
            encoded += QLatin1Char('+');
        else
            encoded += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    }
    return encoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = bytes(data, size);
    // Header values arrive as Latin-1.
    const QString value = QString::fromLatin1(input);

    const std::optional<QString> decoded = decodeFileNameHeader(value);
    if (decoded) {
        FUZZ_CHECK(value.size() % 4 == 0);
        FUZZ_CHECK(!value.contains(QLatin1Char(' ')));
        FUZZ_CHECK(decodeFileNameHeader(encodeFileNameHeader(*decoded)) == decoded);
    }
    // decode(encode(x)) == x for every name.
    const QString name = text(input);
    const QString encoded = encodeFileNameHeader(name);
    FUZZ_CHECK(encoded.size() % 4 == 0);
    FUZZ_CHECK(!encoded.contains(QLatin1Char('+')) && !encoded.contains(QLatin1Char('/')));
    FUZZ_CHECK(decodeFileNameHeader(encoded) == (name.isEmpty() ? std::nullopt : std::optional<QString>(name)));
    // The standard alphabet decodes the same.
    QString standard = encoded;
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    FUZZ_CHECK(decodeFileNameHeader(standard) == decodeFileNameHeader(encoded));

    // The percent decoder: a round trip for every name; anything else is kept
    // as received when it does not decode.
    FUZZ_CHECK(safeUriDecode(percentEncoded(name, false)) == name);
    FUZZ_CHECK(safeUriDecode(percentEncoded(name, true)) == name);
    const QString plain = safeUriDecode(value);
    if (!value.contains(QLatin1Char('%')) && !value.contains(QLatin1Char('+')))
        FUZZ_CHECK(plain == value);

    const QString requested = requestedFileName(value, value);
    FUZZ_CHECK(requested == (decoded ? *decoded : plain));
    FUZZ_CHECK(requestedFileName(std::nullopt, std::nullopt) == QLatin1String("received.bin"));
    return 0;
}
