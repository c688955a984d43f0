#include "transfer/handshake_record.h"

#include "transfer/upload_protocol.h"

namespace corvane {

nlohmann::ordered_json wifiHandshakeRecord(const QString &transferMode, const std::optional<QUrl> &uploadUri,
                                           const std::optional<QString> &token)
{
    nlohmann::ordered_json record;
    if (transferMode != QLatin1String("fast") || !uploadUri || !token) {
        record["mode"] = "standard";
        return record;
    }
    record["protocol"] = "corvane-wifi-http";
    record["role"] = "pc-receiver";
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

} // namespace corvane
