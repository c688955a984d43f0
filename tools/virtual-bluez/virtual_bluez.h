#pragma once

#include "bus_objects.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::virtualbluez {

using ErrorReply = std::pair<QString, QString>;

// The daemon: owns org.bluez, gives every client connection an adapter of its
// own and carries advertising, connections, reads and writes between them the
// way bluetoothd 5.66 and the radios would.
class VirtualBluez final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VirtualBluez)
public:
    explicit VirtualBluez(QDBusConnection connection, QObject *parent = nullptr);
    ~VirtualBluez() override;

    // Builds the object tree, moves the daemon to the connection's own thread
    // and claims org.bluez. Call it on the thread that made the daemon: QtDBus
    // cannot make a blocking call, or follow a signal, from its own thread.
    bool start();
    // Brings the daemon back to the thread that made it, to be destroyed there:
    // QtDBus hears of its objects' end through blocking calls into its own thread.
    void stop();
    QDBusConnection connection() const { return m_connection; }

    void emitSignal(const QString &owner, const QString &path, const QString &interface, const QString &member,
                    const QList<QVariant> &arguments);
    bluez::ManagedObjects managedObjectsFor(const QString &caller);
    std::optional<ErrorReply> setRequested(BusObject *object, const QString &interface, const QString &name,
                                           const QVariant &value);

    void startDiscovery(AdapterObject *adapter, const QDBusMessage &message);
    void stopDiscovery(AdapterObject *adapter, const QDBusMessage &message);
    void setDiscoveryFilter(AdapterObject *adapter, const QDBusMessage &message, const QVariantMap &filter);
    void removeDevice(AdapterObject *adapter, const QDBusMessage &message, const QString &device);
    QCoro::Task<> registerApplication(AdapterObject *adapter, QDBusMessage message, QString root);
    void unregisterApplication(AdapterObject *adapter, const QDBusMessage &message, const QString &root);
    QCoro::Task<> registerAdvertisement(AdapterObject *adapter, QDBusMessage message, QString path);
    void unregisterAdvertisement(AdapterObject *adapter, const QDBusMessage &message, const QString &path);

    void connectDevice(DeviceObject *device, const QDBusMessage &message);
    void disconnectDevice(DeviceObject *device, const QDBusMessage &message);
    QCoro::Task<> remoteRead(RemoteCharacteristicObject *characteristic, QDBusMessage message, QVariantMap options);
    void remoteWrite(RemoteCharacteristicObject *characteristic, const QDBusMessage &message, const QByteArray &value,
                     const QVariantMap &options);

    void setPowered(const QString &selector, bool powered);
    void setMtu(ushort mtu);
    void failNextWrites(uint count, const QString &message);
    void setConnectDelay(uint milliseconds) { m_connectDelay = static_cast<int>(milliseconds); }
    void setConnectHang(bool hang) { m_connectHang = hang; }
    void dropLinks(const QString &selector);
    void setAdapterPresent(const QString &selector, bool present);
    void addAdvertiser(const QString &address, const QString &name, const QStringList &uuids);
    QStringList listAdapters() const;

private:
    struct Advertiser
    {
        QString address;
        QString name;
        QStringList uuids;
        AdapterObject *adapter = nullptr; // null for one added through the control interface
    };

    void publish(BusObject *object);
    void announce(BusObject *object);
    void retire(BusObject *object);
    AdapterObject *adapterFor(const QString &caller);
    AdapterObject *adapterByAddress(const QString &address) const;
    QList<AdapterObject *> select(const QString &selector) const;
    Q_SLOT void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void clientGone(const QString &owner);
    void setAdapterPowered(AdapterObject *adapter, bool powered);
    void fillAdapter(AdapterObject *adapter);

    QList<Advertiser> advertisers() const;
    void scanSoon();
    void scan();
    void report(AdapterObject *scanner, const Advertiser &advertiser);
    DeviceObject *deviceFor(AdapterObject *adapter, const QString &address);

    void finishConnect(DeviceObject *device, quint64 attempt);
    void failConnect(DeviceObject *device, const QString &reason);
    void resolveServices(Link *link);
    void mirror(DeviceObject *device, AdapterObject *peripheral);
    void removeMirror(DeviceObject *device);
    void remirrorLinksOf(AdapterObject *peripheral);
    void tearDown(Link *link);
    bool linkAlive(const Link *link) const;

    void reply(const QDBusMessage &message, const QList<QVariant> &arguments = {});
    void replyError(const QDBusMessage &message, const QString &name, const QString &text);

    QDBusConnection m_connection;
    QThread *m_homeThread = nullptr;
    RootObject *m_root = nullptr;
    BusObject *m_bluezObject = nullptr;
    ControlObject *m_control = nullptr;
    QList<AdapterObject *> m_adapters;
    QMap<QString, AdapterObject *> m_adapterByOwner;
    std::vector<std::unique_ptr<Link>> m_links;
    QList<Advertiser> m_extraAdvertisers;
    // Children, so that they move with the daemon to the connection's thread.
    QTimer m_scanTimer{this};
    QTimer m_busCheck{this};
    int m_scanRound = 0;
    quint16 m_mtu = 517;
    uint m_failWrites = 0;
    QString m_failMessage;
    int m_connectDelay = 0;
    bool m_connectHang = false;
    quint64 m_nextConnectAttempt = 1;
};

} // namespace corvane::virtualbluez
