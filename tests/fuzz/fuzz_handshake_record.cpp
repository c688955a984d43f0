// The handshake record, both ways: whatever a phone answers, the reader gives
// an upload target that can be connected to, or a refusal, or StateError; and
// what the PC writes for any endpoint and token reads back as the same.

#include "fuzz_support.h"

#include "platform/errors.h"
#include "transfer/handshake_record.h"
#include "transfer/upload_protocol.h"
#include "core/compact_json.h"

#include <QUrl>

#include <nlohmann/json.hpp>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

void checkTarget(const WifiHttpTarget &target)
{
    const QUrl &uri = target.uploadUri;
    FUZZ_CHECK(uri.isValid());
    FUZZ_CHECK(!uri.host().isEmpty());
    FUZZ_CHECK(!uri.hasQuery() && !uri.hasFragment());
    FUZZ_CHECK(uri.path().startsWith(QLatin1Char('/')));
    // Port 0 stands for the scheme's own.
    const int port = uriPort(connectableUri(uri));
    FUZZ_CHECK(port > 0 && port <= 65535);
}

// A whole-number "port" beside a host is the port connected to, never
// another one (a port QUrl cannot hold once became the scheme's own).
void checkRecordPort(const QByteArray &value, const WifiHttpTarget &target)
{
    const auto record = nlohmann::json::parse(value.constBegin(), value.constEnd(), nullptr, false);
    if (!record.is_object())
        return;
    const auto host = record.find("host");
    const auto port = record.find("port");
    if (host == record.end() || !host->is_string() || QString::fromStdString(host->get<std::string>()).trimmed().isEmpty()
        || port == record.end() || !port->is_number_integer() || port->get<long long>() <= 0)
        return;
    FUZZ_CHECK(uriPort(connectableUri(target.uploadUri)) == port->get<long long>());
}

void readPhone(const QByteArray &value)
{
    try {
        const auto read = readPhoneRecord(value);
        if (const auto *target = std::get_if<WifiHttpTarget>(&read)) {
            checkTarget(*target);
            checkRecordPort(value, *target);
        }
        else
            FUZZ_CHECK(!value.isEmpty() || std::get<PhoneRecordRefusal>(read) == PhoneRecordRefusal::Empty);
    } catch (const StateError &) {
        // Not UTF-8, not JSON, or an address that forms no URI.
    }
}

void writeAndReadBack(const uint8_t *data, size_t size)
{
    if (size < 6)
        return;
    const QString host = QStringLiteral("%1.%2.%3.%4").arg(data[0]).arg(data[1]).arg(data[2]).arg(data[3]);
    const int port = data[4] << 8 | data[5];
    const QString token = text(bytes(data + 6, size - 6));
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(host);
    uri.setPort(port);
    uri.setPath(QString::fromLatin1(kUploadPath));
    const QByteArray record = compactJson(wifiHandshakeRecord(TransferMode::Fast, uri, token));

    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(record.constBegin(), record.constEnd());
    std::vector<std::string> keys;
    for (const auto &item : written.items())
        keys.push_back(item.key());
    FUZZ_CHECK((keys == std::vector<std::string>{"protocol", "role", "mode", "method", "url", "host", "port", "path", "token",
                                                 "tokenHeader", "filenameHeader"}));
    if (port == 0)
        return; // no port to connect to: the reader refuses it
    const auto read = readPhoneRecord(record);
    const auto *target = std::get_if<WifiHttpTarget>(&read);
    FUZZ_CHECK(target);
    checkTarget(*target);
    FUZZ_CHECK(target->uploadUri.host() == host);
    FUZZ_CHECK(uriPort(connectableUri(target->uploadUri)) == port);
    FUZZ_CHECK(target->uploadUri.path() == QLatin1String(kUploadPath));
    FUZZ_CHECK(target->token == token);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses: a phone's answer as it comes, or a record of ours.
    if (data[0] < 128)
        readPhone(bytes(data + 1, size - 1));
    else
        writeAndReadBack(data + 1, size - 1);
    return 0;
}
