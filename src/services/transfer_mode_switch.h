#pragma once

#include "core/transfer_mode.h"
#include "platform/lifetime.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace corvane {

class ActivityLog;
class UploadReceiver;

// The transfer mode of this run (never stored): Standard at every launch.
// Fast brings the upload server up, Standard takes it down.
class TransferModeSwitch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferModeSwitch)
public:
    TransferModeSwitch(UploadReceiver &uploads, ActivityLog &log, QObject *parent = nullptr);
    ~TransferModeSwitch() override;

    TransferMode mode() const { return m_mode; }
    bool isFast() const { return m_mode == TransferMode::Fast; }
    // The mode shows at once; the server follows. Choosing the current mode does nothing.
    QCoro::Task<> choose(TransferMode mode);

Q_SIGNALS:
    void changed();

private:
    UploadReceiver &m_uploads;
    ActivityLog &m_log;
    TransferMode m_mode = TransferMode::Standard;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
