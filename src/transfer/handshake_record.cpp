/*
 * Builds the JSON record that offers fast upload and reads the one a phone gives, turning it into
 * an address to post to. Reading runs from bytes to text to JSON, then checks protocol and mode,
 * and only then looks for an address, first in host and port, then in url. A record that offers no
 * fast target comes back as a PhoneRecordRefusal, while undecodable bytes or an impossible address
 * raise StateError. The URI helpers share one convention: port 0 means that no port was given.
 */
#include "transfer/handshake_record.h"

#include "platform/errors.h"
#include "transfer/upload_protocol.h"

#include <QStringDecoder>

#include <algorithm>

namespace corvane {

nlohmann::ordered_json wifiHandshakeRecord(TransferMode transferMode, const std::optional<QUrl> &uploadUri,
                                           const std::optional<QString> &token, const char *role)
{
    nlohmann::ordered_json record;
    // Fast mode without both a URI and a token is still announced as standard, so a sender is
    // never given half an endpoint.
    if (transferMode != TransferMode::Fast || !uploadUri || !token) {
        record["mode"] = "standard";
        return record;
    }
    record["protocol"] = "corvane-wifi-http";
    record["role"] = role;
    record["mode"] = "fast";
    record["method"] = "POST";
    record["url"] = uploadUri->toString().toStdString();
    record["host"] = uploadUri->host().toStdString();
    record["port"] = uploadUri->port();
    record["path"] = uploadUri->path().toStdString();
    record["token"] = token->toStdString();
    record["tokenHeader"] = kTokenHeader;
    record["filenameHeader"] = kFileNameB64Header;
    return record;
}

namespace {

int defaultPort(const QString &scheme)
{
    // An exact comparison is enough, since QUrl keeps schemes in lower case.
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return 0;
}

// A member as text: a string as it is, any other value as its JSON; none when
// absent or null.
std::optional<QString> textForm(const nlohmann::json &record, const char *key)
{
    const auto member = record.find(key);
    if (member == record.end() || member->is_null())
        return std::nullopt;
    if (member->is_string())
        return QString::fromStdString(member->get<std::string>());
    // Lets a port arrive as the number 8080 or the text "8080": both come out as "8080".
    return QString::fromStdString(member->dump());
}

std::optional<QString> trimmedTextForm(const nlohmann::json &record, const char *key)
{
    std::optional<QString> text = textForm(record, key);
    if (text)
        *text = text->trimmed();
    return text;
}

QUrl validUri(const QUrl &uri)
{
    if (!uri.isValid())
        throw StateError(QStringLiteral("The phone's address is not a URI: ") + uri.errorString());
    return uri;
}

} // namespace

int uriPort(const QUrl &uri)
{
    // QUrl uses the default only when no port is set, so an explicit 0 stays 0; http without a
    // port gives 80, an unknown scheme 0.
    return uri.port(defaultPort(uri.scheme()));
}

QUrl connectableUri(const QUrl &uri)
{
    QUrl result = uri;
    // Setting -1 removes the port, so the scheme's default applies again. This undoes the 0 that
    // uploadUriWithoutQuery() writes for a missing port.
    if (result.port() == 0)
        result.setPort(-1);
    return result;
}

std::optional<QUrl> tryParseUri(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl uri(*text, QUrl::StrictMode);
    if (!uri.isValid())
        return std::nullopt;
    return uri;
}

QUrl uploadUriWithoutQuery(const QUrl &uri)
{
    QUrl result;
    result.setScheme(uri.scheme());
    result.setUserInfo(uri.userInfo());
    result.setHost(uri.host());
    // port() is -1 when the URI has none, which becomes 0 here; an explicit 8080 stays 8080.
    result.setPort(std::max(uri.port(), 0));
    result.setPath(uri.path().isEmpty() ? QString::fromLatin1(kUploadPath) : uri.path());
    return result;
}

std::optional<QUrl> wifiUploadUriFromHandshake(const nlohmann::json &record)
{
    const std::optional<QString> host = trimmedTextForm(record, "host");
    const std::optional<QString> portText = trimmedTextForm(record, "port");
    const std::optional<QString> path = trimmedTextForm(record, "path");
    bool isNumber = false;
    // Parsed as 64 bits so that 70000 still counts as a number and reaches the range error below.
    // Text that is no number, or a port of 0 or less, moves on to "url" instead of raising.
    const qlonglong port = portText ? portText->toLongLong(&isNumber) : 0;
    if (host && !host->isEmpty() && isNumber && port > 0) {
        QUrl uri;
        uri.setScheme(QStringLiteral("http"));
        uri.setHost(*host, QUrl::StrictMode);
        if (uri.host().isEmpty()) // QUrl drops a host it cannot take
            throw StateError(QStringLiteral("The phone's host is not a host name: ") + *host);
        // QUrl would drop a port it cannot hold, and the scheme's default
        // port would stand in for it.
        if (port > 65535)
            throw StateError(QStringLiteral("The phone's port is not a TCP port (1-65535): ") + *portText);
        // The scheme's own port is no explicit port.
        uri.setPort(port == defaultPort(uri.scheme()) ? -1 : static_cast<int>(port));
        QString uriPath = path && !path->isEmpty() ? *path : QString::fromLatin1(kUploadPath);
        if (!uriPath.startsWith(QLatin1Char('/')))
            uriPath.prepend(QLatin1Char('/'));
        // setPath() takes the text as decoded by default, so a "?" in it is escaped and stays in
        // the path instead of starting a query.
        uri.setPath(uriPath);
        return validUri(uri);
    }
    const std::optional<QUrl> url = tryParseUri(textForm(record, "url"));
    // A url without a port passes if its scheme has a default: http reads as 80 here, though the
    // URI returned carries port 0. Another scheme needs an explicit port.
    if (url && !url->host().isEmpty() && uriPort(*url) > 0)
        return validUri(uploadUriWithoutQuery(*url));
    return std::nullopt;
}

std::variant<WifiHttpTarget, PhoneRecordRefusal> readPhoneRecord(const QByteArray &value)
{
    if (value.isEmpty())
        return PhoneRecordRefusal::Empty;
    // Stateless makes a character cut off at the end of the value an error; otherwise the decoder
    // would hold it back, waiting for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() works lazily, so the conversion to QString has to happen before hasError() is
    // asked.
    const QString text = decoder.decode(value);
    if (decoder.hasError())
        throw StateError(QStringLiteral("The phone's record is not UTF-8"));
    nlohmann::json record;
    try {
        record = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &error) {
        throw StateError(QStringLiteral("The phone's record is not JSON: ") + QString::fromUtf8(error.what()));
    }
    if (!record.is_object())
        return PhoneRecordRefusal::NotAnObject;
    const auto isText = [&record](const char *key, const char *expected) {
        const auto member = record.find(key);
        return member != record.end() && member->is_string() && member->get<std::string>() == expected;
    };
    // Checked before the address, so a phone in standard mode gives NotFast even if its host or
    // port is missing or unusable. Both values must be JSON strings and match exactly, case
    // included.
    if (!isText("protocol", "corvane-wifi-http") || !isText("mode", "fast"))
        return PhoneRecordRefusal::NotFast;
    // Unlike host, port and path, the token is not trimmed; an absent or null one leaves the
    // target without a token and is no refusal.
    const std::optional<QString> token = textForm(record, "token");
    const std::optional<QUrl> uri = wifiUploadUriFromHandshake(record);
    if (!uri)
        return PhoneRecordRefusal::NoAddress;
    return WifiHttpTarget{*uri, token};
}

} // namespace corvane
