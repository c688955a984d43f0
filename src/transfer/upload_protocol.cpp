/*
 * Encodes and decodes what an upload exchanges over HTTP: the file name headers, the token and the
 * JSON replies. A sender builds its headers with uploadRequestHeaders; a receiver checks the
 * request with admitsUpload, gets the name from requestedFileName and answers with one of the two
 * body builders. Decoders report bad input by an empty result or by handing back the original
 * text, so a malformed name leads to the next source instead of an exception. The functions keep
 * no state between calls.
 */
#include "transfer/upload_protocol.h"

#include "core/compact_json.h"
#include "core/log_text.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "transfer/fallback_name.h"

#include <QStringDecoder>

namespace corvane {

namespace {

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // A leading byte-order mark is part of the name, not a marker to drop.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Stateless decoding counts a character cut off at the end as an error instead of waiting for
    // more bytes.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '-' || c == '_';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

QString encodeFileNameHeader(const QString &name)
{
    return QString::fromLatin1(name.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QList<std::pair<QByteArray, QByteArray>> uploadRequestHeaders(const QString &fileName, const std::optional<QString> &token)
{
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    QList<std::pair<QByteArray, QByteArray>> headers{{kFileNameB64Header, encodeFileNameHeader(fileName).toLatin1()}};
    if (token && !token->isEmpty())
        headers.append({kTokenHeader, token->toUtf8()});
    return headers;
}

std::optional<QString> decodeFileNameHeader(const std::optional<QString> &value)
{
    if (!value || value->isEmpty() || value->size() % 4 != 0)
        return std::nullopt;
    QByteArray text = value->toLatin1();
    if (QString::fromLatin1(text) != *value)
        return std::nullopt; // a character outside Latin-1 cannot be Base64
    // At most two "=" are set aside as padding. In "A===" the loop still meets the "=" at index 1
    // and refuses it.
    const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        char &c = text[i];
        if (!isBase64Letter(c))
            return std::nullopt;
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // The loop has turned "-" and "_" into "+" and "/", so a single decode with the standard
    // alphabet serves both alphabets and mixtures of them.
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return strictUtf8(*decoded);
}

QString safeUriDecode(const QString &value)
{
    const QByteArray input = value.toUtf8();
    // Bytes are gathered first and decoded together at the end, because one character can span
    // several escapes: "%C3%A9" is two bytes but one letter.
    QByteArray bytes;
    bytes.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the input before they are read. "%41" gives 4 and 1, so
            // 4 * 16 + 1 = 65, the letter A; "%4" at the end gives -1 and the whole value is
            // returned untouched, its "+" signs included.
            const int high = i + 2 < input.size() ? hexValue(input[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(input[i + 2]) : -1;
            if (low < 0)
                return value;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += c;
        }
    }
    return strictUtf8(bytes).value_or(value);
}

QString requestedFileName(const std::optional<QString> &encodedHeader, const std::optional<QString> &plainHeader)
{
    // An encoded header that fails to decode counts as absent, so the plain header is still tried.
    // A plain header that is present but empty yields an empty name, not the fallback.
    if (std::optional<QString> decoded = decodeFileNameHeader(encodedHeader))
        return *decoded;
    if (plainHeader)
        return safeUriDecode(*plainHeader);
    return QString::fromLatin1(kFallbackFileName);
}

bool admitsUpload(const QString &method, const std::optional<QString> &token, const std::optional<QString> &currentToken)
{
    // The checks run left to right, so both tokens are known to exist before they are
    // dereferenced.
    return method == QLatin1String("POST") && token && currentToken && constantTimeEquals(token->toUtf8(), currentToken->toUtf8());
}

QByteArray uploadSuccessBody(const QString &savedName)
{
    nlohmann::ordered_json reply;
    reply["ok"] = true;
    reply["name"] = utf8(savedName);
    return compactJson(reply);
}

QString uploadFailureDetail(const QString &stage, const QString &fileName, const QString &errorDescription)
{
    return QStringLiteral("고속 수신 실패(") + stage + QStringLiteral(", 파일명: ") + fileName + QStringLiteral("): ")
           + errorDescription;
}

QString uploadFailureCause(const std::exception &error)
{
    // The pointer form of dynamic_cast gives null for other exceptions instead of throwing.
    const auto *platform = dynamic_cast<const PlatformError *>(&error);
    if (!platform)
        return describeError(error);
    const QString code = platform->code();
    // Wording chosen for the code comes first, even for a file system error; the system's own
    // message is used only when that lookup returns nothing.
    if (const QString words = logtext::uploadFailureCauseWords(code); !words.isEmpty())
        return words + QStringLiteral(" (") + code + QLatin1Char(')');
    // The system's own words say what went wrong with the disk (full, read-only, ...).
    if (dynamic_cast<const FileSystemError *>(platform))
        return logtext::uploadFileUnsavable(platform->message().value_or(QString()), code);
    return describeError(error);
}

QByteArray uploadFailureBody(const QString &stage, const QString &fileName, const QString &errorDescription)
{
    nlohmann::ordered_json reply;
    reply["ok"] = false;
    reply["detail"] = utf8(uploadFailureDetail(stage, fileName, errorDescription));
    reply["stage"] = utf8(stage);
    reply["file_name"] = utf8(fileName);
    return compactJson(reply);
}

QString newUploadToken()
{
    QString token;
    // Digits are drawn one by one and kept as text, so leading zeros survive and the length stays
    // 16.
    for (int i = 0; i < 16; ++i)
        token += QChar(u'0' + static_cast<char16_t>(secureRandomBelow(10)));
    return token;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false; // the length of a token is no secret
    // Differing bits pile up in one byte and the loop has no early exit: '1' ^ '3' is 2, and later
    // equal bytes cannot clear it.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace corvane
