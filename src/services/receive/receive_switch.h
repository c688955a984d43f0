#pragma once

#include "platform/lifetime.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

class ActivityLog;
class BluetoothRoles;
class ErrorLine;
class SaveFolder;
class TransferModeSwitch;
class UploadReceiver;

// Receiving on and off: the transfer service published and advertised under
// the device name (with the upload server in fast mode), by hand or by
// itself whenever the receiving role's adapter comes on.
class ReceiveSwitch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiveSwitch)
public:
    ReceiveSwitch(BluetoothRoles &roles, SaveFolder &saveFolder, const TransferModeSwitch &mode, UploadReceiver &uploads,
                  ActivityLog &log, ErrorLine &errorLine, QObject *parent = nullptr);
    ~ReceiveSwitch() override;

    bool isReceiving() const { return m_receiving; }
    // A start or a stop is under way.
    bool isStarting() const { return m_starting; }
    // The name advertised; none until the settings are loaded.
    const std::optional<QString> &deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name);

    QCoro::Task<> start();
    QCoro::Task<> stop();
    // 400 ms from now, start() if the adapter is on and nothing else started
    // or is starting receiving meanwhile.
    QCoro::Task<> startAutomatically();

Q_SIGNALS:
    void changed();
    void deviceNameKnown();
    // Receiving has started: the progress starts afresh.
    void started();
    // Receiving has stopped: transfers under way are dropped.
    void stopped();

private:
    void setStarting(bool starting);

    BluetoothRoles &m_roles;
    SaveFolder &m_saveFolder;
    const TransferModeSwitch &m_mode;
    UploadReceiver &m_uploads;
    ActivityLog &m_log;
    ErrorLine &m_errorLine;
    std::optional<QString> m_deviceName;
    bool m_receiving = false;
    bool m_starting = false;
    bool m_autoStarting = false;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
