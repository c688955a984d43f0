#pragma once

#include "core/transfer_mode.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace corvane {

// The record a sender reads before sending: {"mode":"standard"}, or the fast
// record (endpoint, token and header names, eleven keys in a fixed order)
// in fast mode while the upload server runs (uri and token set).
// The PC is "pc-receiver"; corvane-phone names itself in role.
nlohmann::ordered_json wifiHandshakeRecord(TransferMode transferMode, const std::optional<QUrl> &uploadUri,
                                           const std::optional<QString> &token, const char *role = "pc-receiver");

// Where a phone that offers fast upload takes the files: the URI to post to
// (no query, no fragment) and the token to send, if any.
struct WifiHttpTarget
{
    QUrl uploadUri;
    std::optional<QString> token;
};

// Why a phone's record names no target.
enum class PhoneRecordRefusal {
    Empty, // nothing was read
    NotAnObject, // JSON, but not an object
    NotFast, // another protocol, or the phone is in standard mode
    NoAddress, // neither host and port nor a usable url
};

// Reads the record a phone answers a read of its transfer characteristic
// with. Only "protocol", "mode", "token", "host", "port", "path" and "url" are
// looked at. Raises StateError for bytes that are not UTF-8 or not JSON, and
// for an address that cannot form a URI.
std::variant<WifiHttpTarget, PhoneRecordRefusal> readPhoneRecord(const QByteArray &value);

// The upload URI a record names: http, "host" and "port" (a number or a
// text), and "path" or "/upload"; failing those, "url" without its query and
// fragment. None when neither gives a host and a port above 0. Raises
// StateError for a "port" above 65535.
std::optional<QUrl> wifiUploadUriFromHandshake(const nlohmann::json &record);

// The URI in text; none for no text, an empty text or one that is not a URI.
std::optional<QUrl> tryParseUri(const std::optional<QString> &text);

// A new URI with uri's scheme, user info and host; its explicit port, or 0
// when it has none; its path, or "/upload" when that is empty. No query and
// no fragment.
QUrl uploadUriWithoutQuery(const QUrl &uri);

// The port uri reads as: the explicit one, else the scheme's default (80 for
// http, 443 for https, 0 for others).
int uriPort(const QUrl &uri);

// The URI to connect to: port 0 stands for the scheme's default port.
QUrl connectableUri(const QUrl &uri);

} // namespace corvane
