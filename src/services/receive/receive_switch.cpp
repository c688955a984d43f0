#include "services/receive/receive_switch.h"

#include "core/bluetooth_config.h"
#include "core/transfer_service.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/error_line.h"
#include "services/folder/save_folder.h"
#include "services/receive/upload_receiver.h"
#include "services/transfer_mode_switch.h"

#include <QScopeGuard>

namespace corvane {

ReceiveSwitch::ReceiveSwitch(BluetoothRoles &roles, SaveFolder &saveFolder, const TransferModeSwitch &mode, UploadReceiver &uploads,
                             ActivityLog &log, ErrorLine &errorLine, QObject *parent)
    : QObject(parent)
    , m_roles(roles)
    , m_saveFolder(saveFolder)
    , m_mode(mode)
    , m_uploads(uploads)
    , m_log(log)
    , m_errorLine(errorLine)
{
}

ReceiveSwitch::~ReceiveSwitch() = default;

void ReceiveSwitch::setDeviceName(const QString &name)
{
    m_deviceName = name;
    Q_EMIT changed();
    Q_EMIT deviceNameKnown();
}

void ReceiveSwitch::setStarting(bool starting)
{
    m_starting = starting;
    Q_EMIT changed();
}

QCoro::Task<> ReceiveSwitch::start()
{
    BlePeripheral *peripheral = m_roles.peripheral();
    if (!peripheral) {
        m_log.append(m_errorLine.text().value_or(QStringLiteral("Bluetooth를 사용할 수 없습니다.")));
        co_return;
    }
    if (m_receiving || m_starting)
        co_return;
    setStarting(true);

    const LifetimeGuard alive = m_lifetime.guard();
    std::optional<QString> failure;
    try {
        co_await m_saveFolder.ensure();
        if (!alive)
            co_return;
        m_roles.updateStatus(peripheral->state());
        if (peripheral->state() != AdapterState::PoweredOn) {
            m_log.append(m_errorLine.text().value_or(QStringLiteral("Bluetooth 상태를 확인해주세요.")));
        } else {
            m_log.append(QStringLiteral("기존 Bluetooth 서비스 정리 중"));
            co_await peripheral->removeAllServices();
            if (!alive)
                co_return;
            m_log.append(QStringLiteral("파일 수신 Bluetooth 서비스 등록 중"));
            co_await peripheral->addService(transferServiceDefinition());
            if (!alive)
                co_return;
            m_log.append(QStringLiteral("Bluetooth 광고 시작 중"));
            if (m_mode.isFast())
                co_await m_uploads.ensureServer();
            if (!alive)
                co_return;
            // Nothing is advertised under a name the settings have not given yet.
            if (!m_deviceName)
                co_await nextSignal(this, &ReceiveSwitch::deviceNameKnown);
            if (!alive)
                co_return;
            // No braced list inside co_await: GCC 12 cannot put its backing array in the frame.
            const QList<QUuid> advertised{serviceId};
            co_await peripheral->startAdvertising(*m_deviceName, advertised);
            if (!alive)
                co_return;
            m_receiving = true;
            Q_EMIT changed();
            Q_EMIT started();
            m_log.append(QStringLiteral("수신 대기 시작: 폰에서 \"") + *m_deviceName + QStringLiteral("\"을 선택하세요."));
        }
    } catch (const std::exception &error) {
        failure = QStringLiteral("수신 대기 시작 실패: ") + errorText(error);
    }
    if (!alive)
        co_return;
    if (failure) {
        m_log.append(*failure);
        m_errorLine.show(*failure);
    }
    setStarting(false);
}

QCoro::Task<> ReceiveSwitch::stop()
{
    BlePeripheral *peripheral = m_roles.peripheral();
    if (!peripheral || !m_receiving)
        co_return;
    setStarting(true);
    const LifetimeGuard alive = m_lifetime.guard();
    try {
        co_await peripheral->stopAdvertising();
        if (!alive)
            co_return;
        co_await m_uploads.stopServer();
        if (!alive)
            co_return;
        m_receiving = false;
        Q_EMIT changed();
        Q_EMIT stopped();
        m_log.append(QStringLiteral("수신 대기 중지"));
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        m_log.append(QStringLiteral("수신 대기 중지 실패: ") + errorText(error));
    }
    setStarting(false);
}

QCoro::Task<> ReceiveSwitch::startAutomatically()
{
    if (m_autoStarting || m_receiving || m_starting)
        co_return;
    m_autoStarting = true;
    const LifetimeGuard alive = m_lifetime.guard();
    const auto clearFlag = qScopeGuard([this, alive] {
        if (alive)
            m_autoStarting = false;
    });
    co_await sleepFor(this, std::chrono::milliseconds(400));
    if (!alive || m_receiving || m_starting || !m_roles.peripheral())
        co_return;
    if (m_roles.peripheral()->state() == AdapterState::PoweredOn) {
        m_log.append(QStringLiteral("앱 시작 시 PC 수신 자동 활성화"));
        co_await start();
    }
}

} // namespace corvane
