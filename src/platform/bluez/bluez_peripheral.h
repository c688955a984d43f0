#pragma once

#include "platform/ble.h"
#include "platform/gatt_write_queue.h"
#include "platform/lifetime.h"
#include "platform/bluez/dbus_types.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QHash>

#include <memory>

namespace corvane::bluez {

class BluezSession;
class LocalAdvertisement;
class LocalApplication;
class LocalCharacteristic;

// The peripheral role on BlueZ: a GATT application and an advertisement
// exported on our connection and registered with the adapter.
class BluezPeripheral final : public BlePeripheral
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluezPeripheral)
public:
    explicit BluezPeripheral(GattWriteQueue::Limits writeLimits = GattWriteQueue::kDefaultLimits, QObject *parent = nullptr);
    ~BluezPeripheral() override;

    AdapterState state() const override;

    QCoro::Task<> removeAllServices() override;
    QCoro::Task<> addService(GattServiceDefinition service) override;
    QCoro::Task<> startAdvertising(QString localName, QList<QUuid> serviceUuids) override;
    QCoro::Task<> stopAdvertising() override;
    QCoro::Task<> respondToRead(quint64 requestId, QByteArray value) override;
    QCoro::Task<> respondToWrite(quint64 requestId) override;

    // Called by the exported objects.
    ManagedObjects managedObjects() const;
    void handleRead(LocalCharacteristic *characteristic, const QDBusMessage &message, const QVariantMap &options);
    void handleWrite(LocalCharacteristic *characteristic, const QDBusMessage &message, const QByteArray &value,
                     const QVariantMap &options);
    void advertisementReleased();

private:
    struct PendingRead
    {
        QDBusMessage message;
        QString key;
        int offset = 0;
        int mtu = 23;
    };
    // The value of a read that the peer is still fetching in pieces.
    struct LongRead
    {
        QByteArray value;
        int nextOffset = 0;
    };
    QCoro::Task<> registerApplication();
    QCoro::Task<> unregisterApplication();
    QCoro::Task<> registerAdvertisement();
    QCoro::Task<> unregisterAdvertisement();
    // Waits for a (un)registration reply, where the error alreadyDone counts
    // as success; false when this role went away meanwhile.
    QCoro::Task<bool> awaitRegistration(QDBusPendingReply<> pending, const char *alreadyDone);
    QString advertisementPath() const;
    QCoro::Task<> restoreRegistrations();
    void exportObjects();
    void unexportObjects();
    void servePiece(const QDBusMessage &message, const QString &key, QByteArray value, int offset, int mtu);
    // Hands over the next write from the event loop, never from inside a
    // D-Bus call: the calls that arrived meanwhile wait in Qt's event queue,
    // uncounted, until they are queued here against the bounds.
    void scheduleDispatch();
    void dispatchNextWrite();
    // Answers a write that a central expects an answer to with a failure.
    void refuseWrite(const QDBusMessage &message);
    // A central that wrote or read here is no longer linked.
    void linkGone(const QString &devicePath);
    QString peerIdForDevice(const QString &devicePath) const;
    // The peer id of a central that writes or reads here, from now on linked.
    QString linkPeer(const QString &devicePath);
    QString requireAdapter() const;

    BluezSession *m_session;
    QString m_root;
    QList<GattServiceDefinition> m_services;
    LocalApplication *m_application = nullptr;
    QList<QObject *> m_exported;
    QStringList m_exportedPaths;
    bool m_applicationRegistered = false;
    QString m_applicationAdapter;

    LocalAdvertisement *m_advertisement = nullptr;
    bool m_advertisingWanted = false;
    bool m_advertisementRegistered = false;
    QString m_advertisementAdapter;

    quint64 m_nextRequestId = 1;
    QHash<quint64, PendingRead> m_reads;
    QHash<QString, LongRead> m_longReads;
    GattWriteQueue m_writes;
    // The calls of queued writes that expect an answer, by request id.
    QHash<quint64, QDBusMessage> m_writeCalls;
    bool m_dispatchScheduled = false;
    // Peer ids of the centrals that wrote or read, by device path; every
    // request of a central shares its one string.
    QHash<QString, QString> m_linkedDevices;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane::bluez
