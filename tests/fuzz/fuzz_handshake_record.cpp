// The handshake record: what the PC writes for any endpoint and token reads
// back as the same endpoint and token, with the keys in their order.

#include "fuzz_support.h"

#include "transfer/handshake_record.h"
#include "transfer/upload_protocol.h"
#include "utils/compact_json.h"

#include <QUrl>

#include <nlohmann/json.hpp>

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    const QString host = QStringLiteral("%1.%2.%3.%4").arg(data[0]).arg(data[1]).arg(data[2]).arg(data[3]);
    const int port = data[4] << 8 | data[5];
    const bool fast = data[6] & 1;
    const QString token = text(bytes(data + 7, size - 7));

    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(host);
    uri.setPort(port);
    uri.setPath(QString::fromLatin1(kUploadPath));
    const QByteArray record = compactJson(
        wifiHandshakeRecord(fast ? QStringLiteral("fast") : QStringLiteral("standard"), uri, token));

    FUZZ_CHECK(QString::fromUtf8(record).toUtf8() == record);
    const nlohmann::ordered_json read = nlohmann::ordered_json::parse(record.constBegin(), record.constEnd());
    if (!fast) {
        FUZZ_CHECK(record == "{\"mode\":\"standard\"}");
        return 0;
    }
    std::vector<std::string> keys;
    for (const auto &item : read.items())
        keys.push_back(item.key());
    FUZZ_CHECK((keys == std::vector<std::string>{"protocol", "role", "mode", "method", "url", "host", "port", "path", "token",
                                                 "tokenHeader", "filenameHeader"}));
    FUZZ_CHECK(QString::fromStdString(read["token"].get<std::string>()) == token);
    FUZZ_CHECK(read["port"].get<int>() == port);
    FUZZ_CHECK(QString::fromStdString(read["host"].get<std::string>()) == host);
    const QUrl url(QString::fromStdString(read["url"].get<std::string>()));
    FUZZ_CHECK(url.host() == host && url.port() == port && url.path() == QLatin1String(kUploadPath));
    return 0;
}
