/*
 * Exposes the simulated BlueZ tree on D-Bus and hands every real decision to VirtualBluez.
 * BusObject keeps the property maps, answers Get, GetAll and Set from them, and turns effective
 * changes into PropertiesChanged signals. The derived objects add the BlueZ interfaces through
 * generated adaptors that forward incoming calls to the public slots here. Slots that need the
 * daemon's judgement switch off the automatic reply and pass the call message on, so the daemon
 * answers later through that message. ControlObject stands beside the tree and only forwards test
 * commands.
 */
#include "bus_objects.h"

#include "virtual_bluez.h"

#include "adapter1adaptor.h"
#include "device1adaptor.h"
#include "gattcharacteristic1adaptor.h"
#include "gattmanager1adaptor.h"
#include "leadvertisingmanager1adaptor.h"
#include "objectmanageradaptor.h"
#include "propertiesadaptor.h"
#include "virtualbluez1adaptor.h"

namespace corvane::virtualbluez {

// The path and owner are fixed for the object's life. Registration on the bus is a separate step,
// done by the daemon's publish() or announce().
BusObject::BusObject(VirtualBluez *daemon, QString path, QString owner)
    : m_daemon(daemon)
    , m_path(std::move(path))
    , m_owner(std::move(owner))
{
    // The adaptor becomes a child of this object, so it needs no delete, and registering with
    // ExportAdaptors finds it there. Derived constructors add theirs in the same way.
    new PropertiesAdaptor(this);
}

BusObject::~BusObject() = default;

// An unknown interface or property gives an invalid QVariant and no error, because both map
// lookups fall back to a default value.
QVariant BusObject::value(const QString &interface, const QString &name) const
{
    return m_interfaces.value(interface).value(name);
}

// Replaces the whole property map of the interface and signals nothing. Use it before an object is
// announced; for a visible object, update() is what tells the client.
void BusObject::addInterface(const QString &interface, QVariantMap properties)
{
    m_interfaces.insert(interface, std::move(properties));
}

// Compares each new value with the stored one and sends a single signal for what differs. If RSSI
// goes from -50 to -51 while Name stays the same, the signal carries RSSI alone; if both stay the
// same, nothing is sent.
void BusObject::update(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // The index operator creates an empty entry for an unknown interface, which would then show up
    // in interfaces(). Call addInterface() first.
    auto &props = m_interfaces[interface];
    QVariantMap reallyChanged;
    QStringList reallyInvalidated;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        const auto old = props.constFind(it.key());
        if (old != props.constEnd() && *old == it.value())
            continue;
        props.insert(it.key(), it.value());
        reallyChanged.insert(it.key(), it.value());
    }
    // A name counts as invalidated only if it had a value, so callers may pass RSSI or MTU without
    // checking whether it is set.
    for (const QString &name : invalidated) {
        if (props.remove(name) > 0)
            reallyInvalidated.append(name);
    }
    if (reallyChanged.isEmpty() && reallyInvalidated.isEmpty())
        return;
    m_daemon->emitSignal(m_owner, m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"),
                         {interface, QVariant::fromValue(reallyChanged), reallyInvalidated});
}

// Sending an error reply also marks the call as delayed, so QtDBus drops the empty value returned
// after it and the caller gets one answer.
QDBusVariant BusObject::Get(const QString &interface, const QString &name)
{
    const auto props = m_interfaces.constFind(interface);
    if (props == m_interfaces.constEnd() || !props->contains(name)) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                       QStringLiteral("No such property '%1'").arg(name));
        return {};
    }
    return QDBusVariant(props->value(name));
}

QVariantMap BusObject::GetAll(const QString &interface)
{
    const auto props = m_interfaces.constFind(interface);
    if (props == m_interfaces.constEnd()) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                       QStringLiteral("No such interface '%1'").arg(interface));
        return {};
    }
    return *props;
}

// The daemon decides whether the write is allowed and applies it. Without an error the normal
// return produces the empty success reply.
void BusObject::Set(const QString &interface, const QString &name, const QDBusVariant &value)
{
    const auto error = m_daemon->setRequested(this, interface, name, value.variant());
    if (error)
        sendErrorReply(error->first, error->second);
}

RootObject::RootObject(VirtualBluez *daemon)
    : BusObject(daemon, QStringLiteral("/"), QString())
{
    new ObjectManagerAdaptor(this);
}

// The sender's unique bus name identifies the client. It selects the objects in the answer, and a
// first call also creates that client's adapter.
bluez::ManagedObjects RootObject::GetManagedObjects()
{
    return m_daemon->managedObjectsFor(message().service());
}

// The index makes the path, so index 0 becomes /org/bluez/hci0. It must be unique among adapters.
AdapterObject::AdapterObject(VirtualBluez *daemon, int index_, QString owner)
    : BusObject(daemon, QStringLiteral("/org/bluez/hci%1").arg(index_), std::move(owner))
    , index(index_)
{
    new Adapter1Adaptor(this);
    new GattManager1Adaptor(this);
    new LEAdvertisingManager1Adaptor(this);
}

// The delayed reply stops QtDBus from answering by itself when the slot returns. The daemon must
// then answer this message on its success and error paths, or the caller waits until its own
// timeout. The other slots that set it follow the same contract.
void AdapterObject::StartDiscovery()
{
    setDelayedReply(true);
    m_daemon->startDiscovery(this, message());
}

void AdapterObject::StopDiscovery()
{
    setDelayedReply(true);
    m_daemon->stopDiscovery(this, message());
}

void AdapterObject::SetDiscoveryFilter(const QVariantMap &filter)
{
    setDelayedReply(true);
    m_daemon->setDiscoveryFilter(this, message(), filter);
}

void AdapterObject::RemoveDevice(const QDBusObjectPath &device)
{
    setDelayedReply(true);
    m_daemon->removeDevice(this, message(), device.path());
}

// These are the seven keys that setDiscoveryFilter() accepts; keep the two lists in step.
QStringList AdapterObject::GetDiscoveryFilters()
{
    return {QStringLiteral("UUIDs"), QStringLiteral("RSSI"), QStringLiteral("Pathloss"), QStringLiteral("Transport"),
            QStringLiteral("DuplicateData"), QStringLiteral("Discoverable"), QStringLiteral("Pattern")};
}

// The options are ignored. The answer comes only after the daemon has called back into the client
// to read its tree, so the slot cannot reply here.
void AdapterObject::RegisterApplication(const QDBusObjectPath &application, const QVariantMap &)
{
    setDelayedReply(true);
    m_daemon->registerApplication(this, message(), application.path());
}

void AdapterObject::UnregisterApplication(const QDBusObjectPath &application)
{
    setDelayedReply(true);
    m_daemon->unregisterApplication(this, message(), application.path());
}

void AdapterObject::RegisterAdvertisement(const QDBusObjectPath &advertisement, const QVariantMap &)
{
    setDelayedReply(true);
    m_daemon->registerAdvertisement(this, message(), advertisement.path());
}

void AdapterObject::UnregisterAdvertisement(const QDBusObjectPath &advertisement)
{
    setDelayedReply(true);
    m_daemon->unregisterAdvertisement(this, message(), advertisement.path());
}

// The path is the adapter's path plus the peer address with underscores: hci0 and
// C0:DE:00:00:00:01 give /org/bluez/hci0/dev_C0_DE_00_00_00_01. The owner is the adapter's, so the
// object is visible to that client alone. The base class is built first and works on a copy of the
// address, before the address is moved into the member.
DeviceObject::DeviceObject(VirtualBluez *daemon, AdapterObject *adapter_, QString peerAddress_)
    : BusObject(daemon, adapter_->path() + QStringLiteral("/dev_") + QString(peerAddress_).replace(QLatin1Char(':'), QLatin1Char('_')),
                adapter_->owner())
    , adapter(adapter_)
    , peerAddress(std::move(peerAddress_))
{
    new Device1Adaptor(this);
}

void DeviceObject::Connect()
{
    setDelayedReply(true);
    m_daemon->connectDevice(this, message());
}

void DeviceObject::Disconnect()
{
    setDelayedReply(true);
    m_daemon->disconnectDevice(this, message());
}

// Two clients meet here: the owner taken from the device is the central that sees this object,
// while appOwner is the peripheral's client that holds the real characteristic.
RemoteCharacteristicObject::RemoteCharacteristicObject(VirtualBluez *daemon, DeviceObject *device_, QString path,
                                                       QString appOwner_, GattCharacteristicEntry entry_)
    : BusObject(daemon, std::move(path), device_->owner())
    , device(device_)
    , appOwner(std::move(appOwner_))
    , entry(std::move(entry_))
{
    new GattCharacteristic1Adaptor(this);
}

// The returned array never reaches the caller, since the reply is delayed and remoteRead() sends
// the value.
QByteArray RemoteCharacteristicObject::ReadValue(const QVariantMap &options)
{
    setDelayedReply(true);
    m_daemon->remoteRead(this, message(), options);
    return {};
}

void RemoteCharacteristicObject::WriteValue(const QByteArray &value, const QVariantMap &options)
{
    setDelayedReply(true);
    m_daemon->remoteWrite(this, message(), value, options);
}

// This is a plain QObject and not a BusObject, so it has no owner and does not appear in
// GetManagedObjects.
ControlObject::ControlObject(VirtualBluez *daemon)
    : m_daemon(daemon)
{
    new VirtualBluez1Adaptor(this);
}

void ControlObject::SetPowered(const QString &adapter, bool powered)
{
    m_daemon->setPowered(adapter, powered);
}

void ControlObject::SetMtu(ushort mtu)
{
    m_daemon->setMtu(mtu);
}

void ControlObject::FailNextWrites(uint count, const QString &message)
{
    m_daemon->failNextWrites(count, message);
}

void ControlObject::SetConnectDelay(uint milliseconds)
{
    m_daemon->setConnectDelay(milliseconds);
}

void ControlObject::SetConnectHang(bool hang)
{
    m_daemon->setConnectHang(hang);
}

void ControlObject::SetAdapterPresent(const QString &adapter, bool present)
{
    m_daemon->setAdapterPresent(adapter, present);
}

void ControlObject::DropLinks(const QString &adapter)
{
    m_daemon->dropLinks(adapter);
}

void ControlObject::AddAdvertiser(const QString &address, const QString &name, const QStringList &uuids)
{
    m_daemon->addAdvertiser(address, name, uuids);
}

QStringList ControlObject::ListAdapters()
{
    return m_daemon->listAdapters();
}

} // namespace corvane::virtualbluez
