/*
 * Answers a phone's read of the transfer characteristic with a handshake record as compact JSON.
 * attach() routes the peripheral's readRequested signal to handleRead(), which in fast mode first
 * waits for the upload server, then builds the record from the current mode, endpoint and token
 * and sends it. If a step throws, the failure is logged and a standard record is tried as the
 * answer instead. The object may be destroyed during a wait, so a lifetime guard is tested before
 * members are used again.
 */
#include "services/receive/handshake_responder.h"

#include "core/bluetooth_config.h"
#include "core/compact_json.h"
#include "core/log_text.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/receive/upload_receiver.h"
#include "services/transfer_mode_switch.h"
#include "transfer/handshake_record.h"

namespace corvane {

HandshakeResponder::HandshakeResponder(const TransferModeSwitch &mode, UploadReceiver &uploads, ActivityLog &log, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_uploads(uploads)
    , m_log(log)
{
}

HandshakeResponder::~HandshakeResponder() = default;

void HandshakeResponder::attach(BlePeripheral &peripheral)
{
    m_peripheral = &peripheral;
    m_subscriptions << connect(&peripheral, &BlePeripheral::readRequested, this, [this](const GattRequest &request) { handleRead(request); });
}

// Only stops new reads from arriving: m_peripheral stays set, and a read already in handleRead()
// goes on to its answer.
void HandshakeResponder::detach()
{
    for (const QMetaObject::Connection &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
}

nlohmann::ordered_json HandshakeResponder::handshakeRecord() const
{
    return wifiHandshakeRecord(m_mode.mode(), m_uploads.endpoint(), m_uploads.token());
}

QCoro::Task<> HandshakeResponder::handleRead(GattRequest request)
{
    BlePeripheral *peripheral = m_peripheral;
    // A QPointer turns null when the peripheral is destroyed, so a late read ends here, as does
    // one for another characteristic.
    if (!peripheral || request.characteristic != transferId)
        co_return;

    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        // The server must be up before the record is built, because its endpoint and token go into
        // it.
        if (m_mode.isFast())
            co_await m_uploads.ensureServer();
        if (!alive)
            co_return;
        const nlohmann::ordered_json record = handshakeRecord();
        // The log line follows what the record holds, not the mode switch: fast mode without a
        // usable address has no endpoint to offer.
        const bool fast = record.contains("protocol");
        co_await peripheral->respondToRead(request.id, compactJson(record));
        if (!alive)
            co_return;
        m_log.append(fast ? logtext::fastHandshakeHandedOut() : logtext::standardHandshakeHandedOut());
    } catch (const std::exception &error) {
        failure = logtext::handshakeReadFailed(describeError(error));
    }
    // The fallback is sent from here because C++ does not allow co_await inside a catch handler;
    // the optional carries the failure out of it.
    if (!failure || !alive)
        co_return;
    m_log.append(*failure);
    try {
        co_await peripheral->respondToRead(request.id, compactJson(wifiHandshakeRecord(TransferMode::Standard, std::nullopt, std::nullopt)));
    } catch (const std::exception &) {
        // A second failure to answer is dropped: there is nothing left to tell.
    }
}

} // namespace corvane
