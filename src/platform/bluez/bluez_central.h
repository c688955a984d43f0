#pragma once

#include "platform/ble.h"
#include "platform/lifetime.h"

#include <QHash>
#include <QSet>

#include <memory>

class OrgBluezGattCharacteristic1Interface;

namespace corvane::bluez {

class BluezSession;

// The central role on BlueZ: discovery on the adapter, then Device1 and the
// remote GATT objects bluetoothd keeps for a connected peer.
class BluezCentral final : public BleCentral
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluezCentral)
public:
    explicit BluezCentral(QObject *parent = nullptr);
    ~BluezCentral() override;

    AdapterState state() const override;

    QCoro::Task<> startDiscovery(QList<QUuid> serviceUuids) override;
    QCoro::Task<> stopDiscovery() override;
    QCoro::Task<> connectToPeer(QString peerId) override;
    QCoro::Task<QList<RemoteService>> discoverServices(QString peerId) override;
    QCoro::Task<int> maximumWriteLength(QString peerId) override;
    QCoro::Task<> writeWithResponse(QString peerId, RemoteCharacteristic characteristic, QByteArray value) override;
    QCoro::Task<QByteArray> read(QString peerId, RemoteCharacteristic characteristic) override;
    QCoro::Task<> disconnectPeer(QString peerId) override;

private:
    QCoro::Task<> beginDiscovery();
    QCoro::Task<> resumeDiscovery();
    void considerDevice(const QString &path);
    QString devicePath(const QString &peerId) const;
    OrgBluezGattCharacteristic1Interface &characteristicProxy(const QString &path);

    BluezSession *m_session;
    bool m_discoveryWanted = false;
    QList<QUuid> m_filter;
    QHash<QString, std::shared_ptr<OrgBluezGattCharacteristic1Interface>> m_characteristics;
    // Devices whose Connect() succeeded and that have not gone down since. A
    // reply may overtake the signals sent before it, so the cache can lag.
    QSet<QString> m_linked;
    QSet<QString> m_connecting; // devices whose Connect() has not answered yet
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane::bluez
