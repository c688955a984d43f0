#pragma once

#include "core/bluetooth_status.h"
#include "platform/ble.h"
#include "platform/lifetime.h"
#include "platform/platform.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

namespace corvane {

class ActivityLog;
class ErrorLine;
class InterfaceLanguage;

// The two Bluetooth roles (central for sending, peripheral for receiving),
// created once at start and kept for the life of the application, and the
// state of the receiving role's adapter as the header shows it.
class BluetoothRoles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluetoothRoles)
public:
    BluetoothRoles(Platform platform, ActivityLog &log, ErrorLine &errorLine, const InterfaceLanguage &language,
                   QObject *parent = nullptr);
    ~BluetoothRoles() override;

    // Creates both roles and follows their adapters. A failure leaves the
    // roles missing and says so in the status and the error line.
    void start();
    // Stops following the adapters.
    void detach();

    // None until start() made them, or when making them failed.
    BleCentral *central() const { return m_central.get(); }
    BlePeripheral *peripheral() const { return m_peripheral.get(); }

    // The receiving role's adapter, as last reported.
    AdapterState state() const { return m_state; }
    BluetoothStatus status() const { return m_status; }
    bool poweredOn() const { return m_state == AdapterState::PoweredOn; }

    // Takes state as the adapter's; the status follows and the error line
    // with it (cleared when on, the adapter's problem otherwise; left alone
    // while the state is unknown).
    void updateStatus(AdapterState state);
    // The error line in the interface's language again, from the last state.
    void reapplyStatus();
    // Asks the receiving role for its state again and logs the outcome.
    void refreshStatus();
    QCoro::Task<> openSettings();

Q_SIGNALS:
    void changed();
    // The receiving role reported that its adapter is on.
    void peripheralPoweredOn();

private:
    QString statusLabel() const;

    Platform m_platform;
    ActivityLog &m_log;
    ErrorLine &m_errorLine;
    const InterfaceLanguage &m_language;
    std::unique_ptr<BleCentral> m_central;
    std::unique_ptr<BlePeripheral> m_peripheral;
    QList<QMetaObject::Connection> m_subscriptions;
    AdapterState m_state = AdapterState::Unknown;
    BluetoothStatus m_status = BluetoothStatus::Checking;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
