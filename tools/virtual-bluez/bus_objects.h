/*
 * Declares the objects that make up the simulated BlueZ tree and the records the daemon keeps
 * about them. An AdapterObject holds what its client registered and the DeviceObjects it has seen;
 * a DeviceObject holds its connection state and a mirrored GATT tree of
 * RemoteCharacteristicObjects. A Link joins two DeviceObjects, one on each adapter, so both ends
 * reach the same connection. The public fields are working state that VirtualBluez changes
 * directly, while the properties clients see change through BusObject, so code that alters one has
 * to keep the other in step.
 */
#pragma once

#include "platform/bluez/dbus_types.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace corvane::virtualbluez {

class VirtualBluez;
class DeviceObject;
class RemoteCharacteristicObject;
struct Link;

// An object of the tree: interfaces with their properties, served through
// org.freedesktop.DBus.Properties. Only its owner (the client connection the
// adapter belongs to) sees it and its signals; objects without owner are seen by all.
class BusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusObject)
public:
    BusObject(VirtualBluez *daemon, QString path, QString owner);
    ~BusObject() override;

    const QString &path() const { return m_path; }
    const QString &owner() const { return m_owner; }
    // The reference is to live data; copy it before changing the object's interfaces.
    const bluez::InterfaceMap &interfaces() const { return m_interfaces; }
    QVariant value(const QString &interface, const QString &name) const;

    void addInterface(const QString &interface, QVariantMap properties);
    // Sends no signal. An object without interfaces is left out of GetManagedObjects, which is how
    // an unplugged adapter disappears while its C++ object stays.
    void removeInterfaces() { m_interfaces.clear(); }
    // Applies the changes and signals those that really change something.
    void update(const QString &interface, const QVariantMap &changed, const QStringList &invalidated = {});

public Q_SLOTS:
    QDBusVariant Get(const QString &interface, const QString &name);
    QVariantMap GetAll(const QString &interface);
    void Set(const QString &interface, const QString &name, const QDBusVariant &value);

protected:
    // Not owned: the daemon is itself the QObject parent of these objects.
    VirtualBluez *m_daemon;

private:
    QString m_path;
    QString m_owner;
    bluez::InterfaceMap m_interfaces;
};

class RootObject final : public BusObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootObject)
public:
    explicit RootObject(VirtualBluez *daemon);

public Q_SLOTS:
    corvane::bluez::ManagedObjects GetManagedObjects();
};

// One characteristic as its application declared it. Each mirrored characteristic holds a copy, so
// it can still forward calls after the application's list changes.
struct GattCharacteristicEntry
{
    QString path; // on the application's connection
    // Stored in the 128-bit lower-case form, as are the other UUIDs in these records, so they
    // compare as plain strings.
    QString uuid;
    QStringList flags;
};

struct GattServiceEntry
{
    QString path;
    QString uuid;
    bool primary = true;
    QList<GattCharacteristicEntry> characteristics;
};

// Identified by owner and root together: one client may register several roots, and different
// clients may use the same root path.
struct GattApplication
{
    QString owner;
    QString root;
    QList<GattServiceEntry> services;
};

// Identified by owner and path. Several of them on one adapter are merged into one advertiser when
// others scan.
struct Advertisement
{
    QString owner;
    QString path;
    QString type;
    QString localName;
    QStringList serviceUuids;
};

class AdapterObject final : public BusObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdapterObject)
public:
    AdapterObject(VirtualBluez *daemon, int index, QString owner);

    // Also the position in the daemon's adapter list, which keeps adapters of departed clients, so
    // an index is not given out twice.
    int index = 0;
    QString name;
    QString address;
    // Mirrors the Powered property; change it through the daemon, which also drops links and
    // discovery.
    bool powered = true;
    bool gone = false; // its client left the bus
    bool present = true; // unplugged through the control interface when false
    bool discovering = false;
    // Empty means that every advertiser matches.
    QStringList filterUuids;
    QList<GattApplication> applications;
    // At most four, the limit that registerAdvertisement() enforces.
    QList<Advertisement> advertisements;
    QMap<QString, DeviceObject *> devices; // by address

public Q_SLOTS:
    void StartDiscovery();
    void StopDiscovery();
    void SetDiscoveryFilter(const QVariantMap &filter);
    void RemoveDevice(const QDBusObjectPath &device);
    QStringList GetDiscoveryFilters();
    void RegisterApplication(const QDBusObjectPath &application, const QVariantMap &options);
    void UnregisterApplication(const QDBusObjectPath &application);
    void RegisterAdvertisement(const QDBusObjectPath &advertisement, const QVariantMap &options);
    void UnregisterAdvertisement(const QDBusObjectPath &advertisement);
};

class DeviceObject final : public BusObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceObject)
public:
    DeviceObject(VirtualBluez *daemon, AdapterObject *adapter, QString peerAddress);

    AdapterObject *adapter;
    QString peerAddress;
    // Null while not connected. The daemon's link list owns the object, and tearDown() clears this
    // pointer before freeing it.
    Link *link = nullptr;
    // The unanswered Connect() call. It is set exactly while a connect is under way, and whoever
    // clears it has to reply to it.
    std::optional<QDBusMessage> pendingConnect;
    // Number of the latest connect, so that a timer left from a cancelled one can be recognised.
    quint64 connectAttempt = 0;
    // The peer's GATT tree as last discovered; bluetoothd keeps it between connections.
    QString gattFingerprint;
    // In order of creation, each service before its characteristics; removal walks it backwards.
    QList<BusObject *> gattObjects;
    // The characteristics among gattObjects, kept with their own type. Both lists are cleared
    // together.
    QList<RemoteCharacteristicObject *> characteristics;

public Q_SLOTS:
    void Connect();
    void Disconnect();
};

class RemoteCharacteristicObject final : public BusObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteCharacteristicObject)
public:
    RemoteCharacteristicObject(VirtualBluez *daemon, DeviceObject *device, QString path, QString appOwner,
                               GattCharacteristicEntry entry);

    DeviceObject *device;
    QString appOwner;
    GattCharacteristicEntry entry;
    // Set while the application has yet to answer a write; another write is refused meanwhile.
    bool writePending = false;
    bool readPending = false;
    // The offset the running read started at. Only a read with the same offset may join it.
    int readOffset = 0;
    // Calls to be answered by the running read, including the one that started it.
    QList<QDBusMessage> readWaiters;

public Q_SLOTS:
    QByteArray ReadValue(const QVariantMap &options);
    void WriteValue(const QByteArray &value, const QVariantMap &options);
};

class ControlObject final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlObject)
public:
    explicit ControlObject(VirtualBluez *daemon);

public Q_SLOTS:
    void SetPowered(const QString &adapter, bool powered);
    void SetMtu(ushort mtu);
    void FailNextWrites(uint count, const QString &message);
    void SetConnectDelay(uint milliseconds);
    void SetConnectHang(bool hang);
    void SetAdapterPresent(const QString &adapter, bool present);
    void DropLinks(const QString &adapter);
    void AddAdvertiser(const QString &address, const QString &name, const QStringList &uuids);
    QStringList ListAdapters();

private:
    VirtualBluez *m_daemon;
};

// A connection between a central's adapter and a peripheral's adapter.
struct Link
{
    AdapterObject *central = nullptr;
    AdapterObject *peripheral = nullptr;
    DeviceObject *centralSide = nullptr;    // on the central's adapter: the peripheral
    DeviceObject *peripheralSide = nullptr; // on the peripheral's adapter: the central
    // Includes the three header bytes of a write, so 517 leaves 514 bytes for a write command.
    quint16 mtu = 517;
};

} // namespace corvane::virtualbluez
