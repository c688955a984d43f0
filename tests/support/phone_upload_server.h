#pragma once

#include "transfer/http/upload_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <utility>

namespace corvane::testing {

// A phone's upload server on loopback: takes every upload whole and answers
// 200, or what replies gives for the upload's number (counting from 1).
class PhoneUploadServer final
{
public:
    using Reply = std::pair<int, QByteArray>;
    explicit PhoneUploadServer(QMap<int, Reply> replies = {});
    Q_DISABLE_COPY_MOVE(PhoneUploadServer)

    quint16 port() const { return m_server.port(); }
    // The handshake record a phone in fast mode answers with.
    QByteArray record() const;

    QList<std::pair<QString, QByteArray>> received; // decoded name, body
    QStringList tokens;

private:
    QCoro::Task<> serve();
    QCoro::Task<> take(std::shared_ptr<UploadRequest> request);

    UploadServer m_server;
    QMap<int, Reply> m_replies;
    int m_count = 0;
};

} // namespace corvane::testing
