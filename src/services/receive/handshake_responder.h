#pragma once

#include "platform/ble.h"
#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

namespace corvane {

class ActivityLog;
class TransferModeSwitch;
class UploadReceiver;

// The handshake record a phone's read of the transfer characteristic gets:
// standard, or fast with the upload server's endpoint and token (the server
// brought up first).
class HandshakeResponder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandshakeResponder)
public:
    HandshakeResponder(const TransferModeSwitch &mode, UploadReceiver &uploads, ActivityLog &log, QObject *parent = nullptr);
    ~HandshakeResponder() override;

    // Answers the reads of peripheral from now on.
    void attach(BlePeripheral &peripheral);
    void detach();

    // The record a read gets now.
    nlohmann::ordered_json handshakeRecord() const;
    QCoro::Task<> handleRead(GattRequest request);

private:
    const TransferModeSwitch &m_mode;
    UploadReceiver &m_uploads;
    ActivityLog &m_log;
    QPointer<BlePeripheral> m_peripheral;
    QList<QMetaObject::Connection> m_subscriptions;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
