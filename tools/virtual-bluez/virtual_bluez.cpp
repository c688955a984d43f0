/*
 * Simulates bluetoothd for several clients at once: every client connection gets an adapter, and
 * the daemon carries advertising, connections, reads and writes between those adapters. A client's
 * first GetManagedObjects creates its adapter; scans then turn other adapters' advertisements into
 * device objects, a connect joins two devices with a Link, and the peripheral's GATT applications
 * are mirrored below the central's device. Reads and writes on a mirrored characteristic become
 * calls to the application's own object, and its answers are translated through ATT error codes as
 * they would be over the air. After start() this all runs on QtDBus's thread, so the state needs
 * no locks, but pointers must be checked again after each wait or timer.
 */
#include "virtual_bluez.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>

#include <QCoro/QCoroDBusPendingCall>

#include <algorithm>
#include <cstdlib>

namespace corvane::virtualbluez {

namespace {

const QString kAdapter1 = QStringLiteral("org.bluez.Adapter1");
const QString kDevice1 = QStringLiteral("org.bluez.Device1");
const QString kGattManager1 = QStringLiteral("org.bluez.GattManager1");
const QString kAdvertisingManager1 = QStringLiteral("org.bluez.LEAdvertisingManager1");
const QString kGattService1 = QStringLiteral("org.bluez.GattService1");
const QString kGattCharacteristic1 = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kAdvertisement1 = QStringLiteral("org.bluez.LEAdvertisement1");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

const QString kFailed = QStringLiteral("org.bluez.Error.Failed");
const QString kInProgress = QStringLiteral("org.bluez.Error.InProgress");
const QString kInvalidArguments = QStringLiteral("org.bluez.Error.InvalidArguments");
const QString kNotReady = QStringLiteral("org.bluez.Error.NotReady");
const QString kNotSupported = QStringLiteral("org.bluez.Error.NotSupported");
const QString kNotPermitted = QStringLiteral("org.bluez.Error.NotPermitted");
const QString kNotAuthorized = QStringLiteral("org.bluez.Error.NotAuthorized");
const QString kAlreadyExists = QStringLiteral("org.bluez.Error.AlreadyExists");
const QString kDoesNotExist = QStringLiteral("org.bluez.Error.DoesNotExist");

// bluetoothd waits this long for an application's answer to a read or write.
constexpr int kApplicationTimeout = 5000;

// The Bluetooth base UUID without its first eight digits. Short UUIDs are completed with it, and
// uuidSize() recognises them by it.
const QString kBaseUuidTail = QStringLiteral("-0000-1000-8000-00805f9b34fb");

// Calls to the clients' objects are made by hand: a generated proxy watches its
// service's owner, which QtDBus cannot set up from its own thread, where the
// daemon runs.
QDBusMessage clientCall(const QString &owner, const QString &path, const QString &interface, const QString &method,
                        const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(owner, path, interface, method);
    call.setArguments(arguments);
    return call;
}

// Uses the path on the application's connection, not the path of the mirrored object that the
// central called.
QDBusMessage characteristicCall(const RemoteCharacteristicObject &characteristic, const QString &method,
                                const QList<QVariant> &arguments)
{
    return clientCall(characteristic.appOwner, characteristic.entry.path, kGattCharacteristic1, method, arguments);
}

// BlueZ accepts 16-, 32- and 128-bit forms and reports 128-bit lower case.
QString normalizedUuid(const QString &uuid)
{
    // Four digits such as 180F become 0000180f-0000-1000-8000-00805f9b34fb; eight digits get only
    // the tail. Text of another length passes through in lower case without a check, so the result
    // is comparable but not proven to be a UUID.
    const QString lower = uuid.trimmed().toLower();
    if (lower.size() == 4)
        return QStringLiteral("0000") + lower + kBaseUuidTail;
    if (lower.size() == 8)
        return lower + kBaseUuidTail;
    return lower;
}

// Bytes a UUID takes in the advertising data: the shortest form that holds it.
int uuidSize(const QString &uuid)
{
    // Expects normalized input. With the base tail, 0000180f counts 2 bytes and 12345678 counts 4;
    // any other tail counts the full 16.
    if (uuid.endsWith(kBaseUuidTail))
        return uuid.startsWith(QStringLiteral("0000")) ? 2 : 4;
    return 16;
}

// A device without a name shows its address with dashes, such as C0-DE-00-00-00-01.
QString aliasFor(const QString &name, const QString &address)
{
    return name.isEmpty() ? QString(address).replace(QLatin1Char(':'), QLatin1Char('-')) : name;
}

// A characteristic with a flag outside this list makes registerApplication() refuse the whole
// application.
const QStringList &knownFlags()
{
    static const QStringList flags{
        QStringLiteral("broadcast"), QStringLiteral("read"), QStringLiteral("write-without-response"),
        QStringLiteral("write"), QStringLiteral("notify"), QStringLiteral("indicate"),
        QStringLiteral("authenticated-signed-writes"), QStringLiteral("extended-properties"),
        QStringLiteral("reliable-write"), QStringLiteral("writable-auxiliaries"), QStringLiteral("encrypt-read"),
        QStringLiteral("encrypt-write"), QStringLiteral("encrypt-authenticated-read"),
        QStringLiteral("encrypt-authenticated-write"), QStringLiteral("secure-read"), QStringLiteral("secure-write"),
        QStringLiteral("authorize")};
    return flags;
}

// What bluetoothd sends to the peer for an application's error reply.
int attErrorForServerReply(const QString &name, const QString &message, bool write)
{
    // An application can choose its own ATT error by putting a number in the message of Failed.
    // "0x81" gives 0x81, "0x10" lies outside 0x80 to 0x9f and gives 0x0e, and text that is not a
    // number, such as "busy", gives 0x80.
    if (name == kFailed) {
        const QByteArray text = message.toLatin1();
        if (text.isEmpty())
            return 0x0e;
        char *end = nullptr;
        // Base 0 accepts both 0x80 and 128. The end pointer tells whether the entire text was a
        // number.
        const long code = std::strtol(text.constData(), &end, 0);
        if (end == nullptr || *end != '\0')
            return 0x80;
        return code >= 0x80 && code <= 0x9f ? static_cast<int>(code) : 0x0e;
    }
    if (name == kNotSupported)
        return 0x06;
    if (name == kNotAuthorized)
        return 0x08;
    if (name == QLatin1String("org.bluez.Error.InvalidValueLength"))
        return 0x0d;
    if (name == QLatin1String("org.bluez.Error.InvalidOffset"))
        return 0x07;
    if (name == kInProgress)
        return 0xfe;
    // The same refusal has one ATT code for reads and another for writes, which is why the caller
    // passes the direction.
    if (name == kNotPermitted)
        return write ? 0x03 : 0x02;
    return 0x0e; // anything else, and no answer within 5 s
}

// What bluetoothd as a client makes of an ATT error from the peer.
ErrorReply clientErrorForAtt(int code)
{
    // Second half of the error path: the code from attErrorForServerReply() becomes the D-Bus
    // error the central sees. The application's own error name does not survive the trip; a Failed
    // reply with "0x81" arrives as Failed with "Operation failed with ATT error: 0x81".
    switch (code) {
    case 0x02:
        return {kNotPermitted, QStringLiteral("Read not permitted")};
    case 0x03:
        return {kNotPermitted, QStringLiteral("Write not permitted")};
    case 0x05:
    case 0x0c:
    case 0x0f:
        return {kNotPermitted, QStringLiteral("Not paired")};
    case 0x06:
        return {kNotSupported, QStringLiteral("Operation is not supported")};
    case 0x07:
        return {kInvalidArguments, QStringLiteral("Invalid offset")};
    case 0x08:
        return {kNotAuthorized, QStringLiteral("Operation Not Authorized")};
    case 0x0d:
        return {kInvalidArguments, QStringLiteral("Invalid Length")};
    default:
        return {kFailed, QStringLiteral("Operation failed with ATT error: 0x%1").arg(code, 2, 16, QLatin1Char('0'))};
    }
}

// Checks the exact type that came over the bus. QVariant's conversions would also accept a string
// for a bool or an int for a short, which callers here must refuse.
bool hasType(const QVariant &value, QMetaType::Type type)
{
    return value.metaType().id() == type;
}

} // namespace

// Only prepares the types and timers; nothing is on the bus before start(). The D-Bus types have
// to be registered before the first message that carries them.
VirtualBluez::VirtualBluez(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    bluez::registerDBusTypes();
    m_scanTimer.setInterval(1000);
    connect(&m_scanTimer, &QTimer::timeout, this, &VirtualBluez::scan);
    // Nothing tells a connection that its bus died: look now and then.
    m_busCheck.setInterval(250);
    connect(&m_busCheck, &QTimer::timeout, this, [this] {
        // After start() this runs on QtDBus's thread, so the quit is queued to the application
        // object and handled in its thread.
        if (!m_connection.isConnected())
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

VirtualBluez::~VirtualBluez() = default;

// Builds the tree, subscribes to departing clients, changes threads and finally claims the name. A
// false result means the name was not obtained; the objects are registered and the thread has
// changed all the same, so stop() is still due.
bool VirtualBluez::start()
{
    // The root has no interfaces in its map and is registered directly; it serves the object
    // manager and is not listed by it.
    m_root = new RootObject(this);
    m_root->setParent(this);
    m_connection.registerObject(QStringLiteral("/"), m_root, QDBusConnection::ExportAdaptors);
    m_bluezObject = new BusObject(this, QStringLiteral("/org/bluez"), QString());
    m_bluezObject->setParent(this);
    // The two managers exist in name only, with empty property maps, so that clients find them in
    // the tree.
    m_bluezObject->addInterface(QStringLiteral("org.bluez.AgentManager1"), {});
    m_bluezObject->addInterface(QStringLiteral("org.bluez.ProfileManager1"), {});
    publish(m_bluezObject);
    m_control = new ControlObject(this);
    m_control->setParent(this);
    m_connection.registerObject(QStringLiteral("/org/corvane/VirtualBluez"), m_control, QDBusConnection::ExportAdaptors);
    m_busCheck.start();
    // Every client is a machine of its own: its radio leaves with it.
    m_connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                         SLOT(nameOwnerChanged(QString,QString,QString)));
    // Serve on the thread QtDBus reads and writes the socket on: a call, its
    // reply and a forwarded write then never cross threads, which takes two
    // thread wake-ups out of every round trip.
    m_homeThread = thread();
    // Children move along with their parent, so the objects built above change thread too. From
    // here on the main thread must not call into the daemon directly.
    moveToThread(m_connection.interface()->thread());
    // The name comes last, so that nobody sees a half-built tree.
    return m_connection.registerService(QStringLiteral("org.bluez"));
}

void VirtualBluez::stop()
{
    // An object can only be moved away by the thread it lives in, so the move runs there while the
    // caller waits. Call this once, after start(), from the home thread: if both threads were the
    // same, the blocking call would wait for itself.
    QMetaObject::invokeMethod(this, [this] { moveToThread(m_homeThread); }, Qt::BlockingQueuedConnection);
}

// An empty owner makes a broadcast; otherwise the bus delivers the signal to that one connection,
// so clients do not see each other's adapters change.
void VirtualBluez::emitSignal(const QString &owner, const QString &path, const QString &interface,
                              const QString &member, const QList<QVariant> &arguments)
{
    QDBusMessage signal = owner.isEmpty() ? QDBusMessage::createSignal(path, interface, member)
                                          : QDBusMessage::createTargetedSignal(owner, path, interface, member);
    signal.setArguments(arguments);
    m_connection.send(signal);
}

// Registers without a signal. Use it for objects the client will learn of from GetManagedObjects,
// and announce() for those that appear later.
void VirtualBluez::publish(BusObject *object)
{
    m_connection.registerObject(object->path(), object, QDBusConnection::ExportAdaptors);
}

// Registration comes before the signal, so a client that reacts at once finds the object there.
// The two standard interfaces are added to a copy, since they have no entry in the object's own
// map.
void VirtualBluez::announce(BusObject *object)
{
    publish(object);
    bluez::InterfaceMap interfaces = object->interfaces();
    interfaces.insert(QStringLiteral("org.freedesktop.DBus.Introspectable"), {});
    interfaces.insert(QStringLiteral("org.freedesktop.DBus.Properties"), {});
    emitSignal(object->owner(), QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"),
               {QVariant::fromValue(QDBusObjectPath(object->path())), QVariant::fromValue(interfaces)});
}

// Reports the removal, takes the object off the bus and deletes it once control is back in the
// event loop. Callers must drop their own pointers to it before then. The interface names are read
// first, because the signal has to list them.
void VirtualBluez::retire(BusObject *object)
{
    QStringList names = object->interfaces().keys();
    names << QStringLiteral("org.freedesktop.DBus.Introspectable") << QStringLiteral("org.freedesktop.DBus.Properties");
    emitSignal(object->owner(), QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"),
               {QVariant::fromValue(QDBusObjectPath(object->path())), names});
    m_connection.unregisterObject(object->path());
    // QtDBus hears of a registered object's end through a blocking call into
    // its own thread, where this runs: it would wait for itself. The object is
    // unregistered already, so nothing needs to hear of it.
    QObject::disconnect(object, &QObject::destroyed, nullptr, nullptr);
    object->deleteLater();
}

// Returns the caller's adapter or makes one on first contact. Adapters are never taken out of
// m_adapters, so its size is an unused index. The index also forms the last two address bytes: 1
// gives C0:DE:00:00:00:01 and 256 gives C0:DE:00:00:01:00.
AdapterObject *VirtualBluez::adapterFor(const QString &caller)
{
    if (auto *adapter = m_adapterByOwner.value(caller))
        return adapter;
    auto *adapter = new AdapterObject(this, static_cast<int>(m_adapters.size()), caller);
    adapter->setParent(this);
    adapter->address = QStringLiteral("C0:DE:00:00:%1:%2")
                           .arg(adapter->index / 256, 2, 16, QLatin1Char('0'))
                           .arg(adapter->index % 256, 2, 16, QLatin1Char('0'))
                           .toUpper();
    adapter->name = QStringLiteral("virtual-bluez #%1").arg(adapter->index);
    fillAdapter(adapter);
    // No signal here: the client is just asking for its objects and gets the adapter in that
    // reply.
    publish(adapter);
    m_adapters.append(adapter);
    m_adapterByOwner.insert(caller, adapter);
    return adapter;
}

// Sets all properties to their starting values, for a new adapter and again for one that is
// plugged back in. Address and name survive because they come from the object's fields; a changed
// Alias does not. Powered is true here, so the powered field has to be true as well.
void VirtualBluez::fillAdapter(AdapterObject *adapter)
{
    adapter->addInterface(kAdapter1, {{QStringLiteral("Address"), adapter->address},
                                      {QStringLiteral("AddressType"), QStringLiteral("public")},
                                      {QStringLiteral("Name"), adapter->name},
                                      {QStringLiteral("Alias"), adapter->name},
                                      {QStringLiteral("Class"), 0u},
                                      {QStringLiteral("Powered"), true},
                                      {QStringLiteral("Discoverable"), false},
                                      {QStringLiteral("DiscoverableTimeout"), 180u},
                                      {QStringLiteral("Pairable"), false},
                                      {QStringLiteral("PairableTimeout"), 0u},
                                      {QStringLiteral("Discovering"), false},
                                      {QStringLiteral("UUIDs"), QStringList()},
                                      {QStringLiteral("Modalias"), QStringLiteral("usb:v1D6Bp0246d0542")},
                                      {QStringLiteral("Roles"), QStringList{QStringLiteral("central"),
                                                                            QStringLiteral("peripheral")}}});
    adapter->addInterface(kGattManager1, {});
    // The explicit uchar makes these values bytes on the bus. The four free instances match the
    // limit in registerAdvertisement().
    adapter->addInterface(kAdvertisingManager1,
                          {{QStringLiteral("ActiveInstances"), QVariant::fromValue<uchar>(0)},
                           {QStringLiteral("SupportedInstances"), QVariant::fromValue<uchar>(4)},
                           {QStringLiteral("SupportedIncludes"),
                            QStringList{QStringLiteral("tx-power"), QStringLiteral("appearance"),
                                        QStringLiteral("local-name")}}});
}

// Skips adapters that are unplugged or whose client has left, but not those powered off, so
// callers check the power themselves.
AdapterObject *VirtualBluez::adapterByAddress(const QString &address) const
{
    for (auto *adapter : m_adapters) {
        if (!adapter->gone && adapter->present && adapter->address.compare(address, Qt::CaseInsensitive) == 0)
            return adapter;
    }
    return nullptr;
}

// An empty selector takes every adapter whose client is still there. Otherwise the full path, its
// last part such as hci1, or the address in any case will do. Unplugged adapters are included, or
// they could not be plugged in again.
QList<AdapterObject *> VirtualBluez::select(const QString &selector) const
{
    QList<AdapterObject *> result;
    for (auto *adapter : m_adapters) {
        if (adapter->gone)
            continue;
        if (selector.isEmpty() || selector == adapter->path() || selector == adapter->path().section(QLatin1Char('/'), -1)
            || selector.compare(adapter->address, Qt::CaseInsensitive) == 0)
            result.append(adapter);
    }
    return result;
}

bluez::ManagedObjects VirtualBluez::managedObjectsFor(const QString &caller)
{
    // Each client connection is a machine with an adapter of its own.
    adapterFor(caller);
    // The answer holds the shared /org/bluez object and whatever belongs to the caller. Objects of
    // other clients are left out, so each client sees a machine of its own.
    bluez::ManagedObjects objects;
    const auto add = [&objects](const BusObject *object) {
        bluez::InterfaceMap interfaces = object->interfaces();
        interfaces.insert(QStringLiteral("org.freedesktop.DBus.Introspectable"), {});
        interfaces.insert(QStringLiteral("org.freedesktop.DBus.Properties"), {});
        objects.insert(QDBusObjectPath(object->path()), interfaces);
    };
    add(m_bluezObject);
    // Searches the daemon's QObject children, so every bus object must be given the daemon as
    // parent or it stays invisible here. An empty interface map marks an unplugged adapter.
    for (const BusObject *object : findChildren<BusObject *>()) {
        if (object != m_root && object != m_bluezObject && object->owner() == caller && !object->interfaces().isEmpty())
            add(object);
    }
    return objects;
}

// An empty result means the change has been made. Powered goes through setAdapterPowered() because
// switching off has effects on links and discovery; the other writable properties are merely
// stored and signalled. An existing property that no branch takes ends in the read-only error.
std::optional<ErrorReply> VirtualBluez::setRequested(BusObject *object, const QString &interface, const QString &name,
                                                     const QVariant &value)
{
    if (!object->interfaces().contains(interface) || !object->interfaces().value(interface).contains(name))
        return ErrorReply{QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                          QStringLiteral("No such property '%1'").arg(name)};
    if (auto *adapter = qobject_cast<AdapterObject *>(object); adapter && interface == kAdapter1) {
        if (name == QLatin1String("Powered") && hasType(value, QMetaType::Bool)) {
            setAdapterPowered(adapter, value.toBool());
            return std::nullopt;
        }
        if ((name == QLatin1String("Alias") && hasType(value, QMetaType::QString))
            || (name == QLatin1String("Discoverable") && hasType(value, QMetaType::Bool))
            || (name == QLatin1String("Pairable") && hasType(value, QMetaType::Bool))) {
            adapter->update(kAdapter1, {{name, value}});
            return std::nullopt;
        }
    }
    if (interface == kDevice1 && (name == QLatin1String("Alias") || name == QLatin1String("Trusted"))) {
        object->update(kDevice1, {{name, value}});
        return std::nullopt;
    }
    return ErrorReply{QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                      QStringLiteral("Property '%1' is not writable").arg(name)};
}

void VirtualBluez::reply(const QDBusMessage &message, const QList<QVariant> &arguments)
{
    // A caller may send a message flagged as expecting no reply, and then nothing goes back.
    if (!message.isReplyRequired())
        return;
    QDBusMessage answer = message.createReply(arguments);
    m_connection.send(answer);
}

void VirtualBluez::replyError(const QDBusMessage &message, const QString &name, const QString &text)
{
    m_connection.send(message.createErrorReply(name, text));
}

// ---- discovery

void VirtualBluez::setDiscoveryFilter(AdapterObject *adapter, const QDBusMessage &message, const QVariantMap &filter)
{
    // Replaces the adapter's filter as a whole. All entries are checked before anything is stored,
    // so a refused call leaves the earlier filter in force.
    if (!adapter->powered)
        return replyError(message, kNotReady, QStringLiteral("Resource Not Ready"));
    QStringList uuids;
    for (auto it = filter.constBegin(); it != filter.constEnd(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        // A key that no branch knows stays invalid and fails the call. Apart from UUIDs, the
        // entries are checked for type and value but have no influence on the scan.
        bool valid = false;
        if (key == QLatin1String("UUIDs")) {
            valid = hasType(value, QMetaType::QStringList);
            for (const QString &uuid : value.toStringList())
                uuids.append(normalizedUuid(uuid));
        } else if (key == QLatin1String("RSSI")) {
            // RSSI and Pathloss exclude each other, so a filter that holds both is refused
            // whichever key comes first.
            valid = hasType(value, QMetaType::Short) && !filter.contains(QStringLiteral("Pathloss"));
        } else if (key == QLatin1String("Pathloss")) {
            valid = hasType(value, QMetaType::UShort) && !filter.contains(QStringLiteral("RSSI"));
        } else if (key == QLatin1String("Transport")) {
            const QString transport = value.toString();
            valid = hasType(value, QMetaType::QString)
                && (transport == QLatin1String("auto") || transport == QLatin1String("le")
                    || transport == QLatin1String("bredr"));
        } else if (key == QLatin1String("DuplicateData") || key == QLatin1String("Discoverable")) {
            valid = hasType(value, QMetaType::Bool);
        } else if (key == QLatin1String("Pattern")) {
            valid = hasType(value, QMetaType::QString);
        }
        if (!valid)
            return replyError(message, kInvalidArguments, QStringLiteral("Invalid arguments in method call"));
    }
    // A filter without UUIDs leaves this list empty, which removes any earlier restriction.
    adapter->filterUuids = uuids;
    reply(message);
    if (adapter->discovering)
        scanSoon();
}

// The signal for Discovering goes out before the reply. Discovery is counted per adapter, so a
// second start without a stop is refused.
void VirtualBluez::startDiscovery(AdapterObject *adapter, const QDBusMessage &message)
{
    if (!adapter->powered)
        return replyError(message, kNotReady, QStringLiteral("Resource Not Ready"));
    if (adapter->discovering)
        return replyError(message, kInProgress, QStringLiteral("Operation already in progress"));
    adapter->discovering = true;
    adapter->update(kAdapter1, {{QStringLiteral("Discovering"), true}});
    reply(message);
    // One timer serves all scanning adapters. scan() stops it when it finds no scanner left, so
    // nobody else has to.
    if (!m_scanTimer.isActive())
        m_scanTimer.start();
    // Gives the first results right after the reply instead of one timer interval later.
    scanSoon();
}

// Devices found so far stay in the tree and lose only their RSSI, which marks them as no longer
// being seen.
void VirtualBluez::stopDiscovery(AdapterObject *adapter, const QDBusMessage &message)
{
    if (!adapter->powered)
        return replyError(message, kNotReady, QStringLiteral("Resource Not Ready"));
    if (!adapter->discovering)
        return replyError(message, kFailed, QStringLiteral("No discovery started"));
    adapter->discovering = false;
    adapter->update(kAdapter1, {{QStringLiteral("Discovering"), false}});
    for (auto *device : std::as_const(adapter->devices))
        device->update(kDevice1, {}, {QStringLiteral("RSSI")});
    reply(message);
}

// Takes a device apart from the outside in: the link first, then a connect under way, the mirrored
// GATT objects and last the device itself. Link and GATT objects refer to the device, so they
// cannot outlive it.
void VirtualBluez::removeDevice(AdapterObject *adapter, const QDBusMessage &message, const QString &path)
{
    for (auto it = adapter->devices.begin(); it != adapter->devices.end(); ++it) {
        DeviceObject *device = *it;
        if (device->path() != path)
            continue;
        if (device->link)
            tearDown(device->link);
        if (device->pendingConnect)
            failConnect(device, QStringLiteral("le-connection-abort-by-local"));
        removeMirror(device);
        // Erasing invalidates the iterator, so the loop has to be left in this branch. The device
        // pointer was copied before.
        adapter->devices.erase(it);
        retire(device);
        return reply(message);
    }
    replyError(message, kDoesNotExist, QStringLiteral("Does Not Exist"));
}

// Collects everything that is on the air now, one entry per adapter however many advertisements it
// has. The first non-empty name wins and the UUIDs are joined without duplicates. Advertisers
// added through the control interface have no adapter behind them.
QList<VirtualBluez::Advertiser> VirtualBluez::advertisers() const
{
    QList<Advertiser> result = m_extraAdvertisers;
    for (auto *adapter : m_adapters) {
        if (adapter->gone || !adapter->present || !adapter->powered || adapter->advertisements.isEmpty())
            continue;
        Advertiser advertiser{adapter->address, {}, {}, adapter};
        for (const Advertisement &advertisement : std::as_const(adapter->advertisements)) {
            if (advertiser.name.isEmpty())
                advertiser.name = advertisement.localName;
            for (const QString &uuid : advertisement.serviceUuids) {
                if (!advertiser.uuids.contains(uuid))
                    advertiser.uuids.append(uuid);
            }
        }
        result.append(advertiser);
    }
    return result;
}

void VirtualBluez::scanSoon()
{
    // A zero timer lets the current call finish first, so its reply is sent before the scan's
    // signals.
    QTimer::singleShot(0, this, &VirtualBluez::scan);
}

void VirtualBluez::scan()
{
    // The round number feeds the RSSI in report(), which makes the value differ from one round to
    // the next.
    ++m_scanRound;
    bool anyScanner = false;
    // Taken once per round, so all scanners hear the same set.
    const QList<Advertiser> all = advertisers();
    for (auto *scanner : std::as_const(m_adapters)) {
        if (scanner->gone || !scanner->present || !scanner->powered || !scanner->discovering)
            continue;
        anyScanner = true;
        for (const Advertiser &advertiser : all) {
            // An adapter does not hear its own advertising. For advertisers without an adapter the
            // pointer is null and this holds for every scanner.
            if (advertiser.adapter != scanner)
                report(scanner, advertiser);
        }
    }
    // Without this the timer would go on waking the daemon each second after the last discovery
    // ended.
    if (!anyScanner)
        m_scanTimer.stop();
}

// Finds or creates the device under an adapter, but neither registers nor announces a new one. The
// caller does that after adding what it knows, so the client gets the full set of properties in
// one signal.
DeviceObject *VirtualBluez::deviceFor(AdapterObject *adapter, const QString &address)
{
    if (auto *device = adapter->devices.value(address))
        return device;
    auto *device = new DeviceObject(this, adapter, address);
    device->setParent(this);
    device->addInterface(kDevice1, {{QStringLiteral("Address"), address},
                                    {QStringLiteral("AddressType"), QStringLiteral("public")},
                                    {QStringLiteral("Alias"), aliasFor({}, address)},
                                    {QStringLiteral("Paired"), false},
                                    {QStringLiteral("Bonded"), false},
                                    {QStringLiteral("Trusted"), false},
                                    {QStringLiteral("Blocked"), false},
                                    {QStringLiteral("LegacyPairing"), false},
                                    {QStringLiteral("Connected"), false},
                                    {QStringLiteral("ServicesResolved"), false},
                                    {QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(adapter->path()))}});
    adapter->devices.insert(address, device);
    return device;
}

// Passes one advertiser to one scanner. A single shared UUID is enough to match. The RSSI runs
// from -48 to -52: with a 17-character address, round 3 gives 20 % 5 = 0 and so -48, round 4 gives
// -49. Because it moves every round, update() has something to signal even when nothing else
// changed.
void VirtualBluez::report(AdapterObject *scanner, const Advertiser &advertiser)
{
    bool matches = scanner->filterUuids.isEmpty();
    for (const QString &uuid : advertiser.uuids)
        matches = matches || scanner->filterUuids.contains(uuid);
    // Signal strength wanders a little, as it does on the air.
    const auto rssi = static_cast<qint16>(-48 - (m_scanRound + advertiser.address.size()) % 5);
    QVariantMap seen;
    if (matches) {
        seen.insert(QStringLiteral("RSSI"), QVariant::fromValue(rssi));
        seen.insert(QStringLiteral("UUIDs"), advertiser.uuids);
        if (!advertiser.name.isEmpty()) {
            seen.insert(QStringLiteral("Name"), advertiser.name);
            seen.insert(QStringLiteral("Alias"), advertiser.name);
        }
    }
    // Has to be asked before deviceFor(), which adds the address to the map.
    const bool known = scanner->devices.contains(advertiser.address);
    DeviceObject *device = deviceFor(scanner, advertiser.address);
    if (!known) {
        // bluetoothd makes the object before it applies the filter: a device
        // outside the filter still appears, just without UUIDs and RSSI.
        QVariantMap props = device->interfaces().value(kDevice1);
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
            props.insert(it.key(), it.value());
        device->addInterface(kDevice1, props);
        announce(device);
        return;
    }
    // A known device that does not match keeps its earlier properties and causes no signal.
    if (matches)
        device->update(kDevice1, seen);
}

void VirtualBluez::addAdvertiser(const QString &address, const QString &name, const QStringList &uuids)
{
    // UUIDs are brought to the form used in filters, and the address to upper case like those of
    // the adapters, because both are later compared as exact strings or map keys.
    QStringList normalized;
    for (const QString &uuid : uuids)
        normalized.append(normalizedUuid(uuid));
    m_extraAdvertisers.append(Advertiser{address.toUpper(), name, normalized, nullptr});
    scanSoon();
}

// ---- GATT applications and advertisements

QCoro::Task<> VirtualBluez::registerApplication(AdapterObject *adapterObject, QDBusMessage message, QString root)
{
    // The adapter may be deleted while the coroutine waits, and the guard then turns null. The
    // message and root are taken by value for the same reason: the caller's arguments are gone
    // after the first wait.
    QPointer<AdapterObject> adapter(adapterObject);
    const QString owner = message.service();
    for (const GattApplication &application : std::as_const(adapter->applications)) {
        if (application.owner == owner && application.root == root) {
            replyError(message, kAlreadyExists, QStringLiteral("Already Exists"));
            co_return;
        }
    }
    // Like bluetoothd: read the application's tree before answering.
    const QDBusMessage readTree = clientCall(owner, root, kObjectManager, QStringLiteral("GetManagedObjects"), {});
    const QDBusPendingReply<bluez::ManagedObjects> objects = co_await m_connection.asyncCall(readTree);
    if (!adapter)
        co_return;
    if (objects.isError() || objects.value().isEmpty()) {
        replyError(message, kFailed, QStringLiteral("No object received"));
        co_return;
    }

    // Two passes over the tree: services first, then characteristics, since a characteristic can
    // only be attached to a service already collected and the map's order does not promise that.
    GattApplication application{owner, root, {}};
    const bluez::ManagedObjects tree = objects.value();
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
        if (!it->contains(kGattService1))
            continue;
        const QVariantMap props = it->value(kGattService1);
        const QString uuid = normalizedUuid(props.value(QStringLiteral("UUID")).toString());
        // 1800 and 1801 are the Generic Access and Generic Attribute services, which an
        // application may not supply. A service that fails is skipped, yet a characteristic that
        // refers to it finds no service in the next pass and fails the whole application.
        const bool valid = hasType(props.value(QStringLiteral("UUID")), QMetaType::QString)
            && hasType(props.value(QStringLiteral("Primary")), QMetaType::Bool)
            && uuid != normalizedUuid(QStringLiteral("1800")) && uuid != normalizedUuid(QStringLiteral("1801"));
        if (valid)
            application.services.append(GattServiceEntry{it.key().path(), uuid, props.value(QStringLiteral("Primary")).toBool(), {}});
    }
    // At least one service has to remain. From here a single bad characteristic is enough to
    // refuse everything, and nothing is stored on the adapter until all have passed.
    bool valid = !application.services.isEmpty();
    for (auto it = tree.constBegin(); valid && it != tree.constEnd(); ++it) {
        if (!it->contains(kGattCharacteristic1))
            continue;
        const QVariantMap props = it->value(kGattCharacteristic1);
        const QString servicePath = qdbus_cast<QDBusObjectPath>(props.value(QStringLiteral("Service"))).path();
        const QStringList flags = props.value(QStringLiteral("Flags")).toStringList();
        // The Service property, not the path's prefix, decides which service a characteristic
        // belongs to.
        auto service = std::find_if(application.services.begin(), application.services.end(),
                                    [&](const GattServiceEntry &entry) { return entry.path == servicePath; });
        const bool flagsValid = !flags.isEmpty() && std::all_of(flags.cbegin(), flags.cend(), [](const QString &flag) {
            return knownFlags().contains(flag);
        });
        if (service == application.services.end() || !flagsValid
            || !hasType(props.value(QStringLiteral("UUID")), QMetaType::QString)) {
            valid = false;
            break;
        }
        service->characteristics.append(
            GattCharacteristicEntry{it.key().path(), normalizedUuid(props.value(QStringLiteral("UUID")).toString()), flags});
    }
    if (!valid) {
        replyError(message, kFailed, QStringLiteral("No valid service object found"));
        co_return;
    }
    adapter->applications.append(application);
    reply(message);
    // Centrals that are already connected get the new services without reconnecting.
    remirrorLinksOf(adapter);
}

void VirtualBluez::unregisterApplication(AdapterObject *adapter, const QDBusMessage &message, const QString &root)
{
    // Owner and root must both match, so a client cannot remove an application that another one
    // registered under the same path.
    const auto removed = adapter->applications.removeIf([&](const GattApplication &application) {
        return application.owner == message.service() && application.root == root;
    });
    if (removed == 0)
        return replyError(message, kDoesNotExist, QStringLiteral("Does Not Exist"));
    reply(message);
    remirrorLinksOf(adapter);
}

// Reads the client's advertisement object, checks that it would fit on the air and stores it. As
// in registerApplication(), the arguments are copies and the adapter is guarded across the wait.
QCoro::Task<> VirtualBluez::registerAdvertisement(AdapterObject *adapterObject, QDBusMessage message, QString path)
{
    QPointer<AdapterObject> adapter(adapterObject);
    const QString owner = message.service();
    for (const Advertisement &advertisement : std::as_const(adapter->advertisements)) {
        if (advertisement.owner == owner && advertisement.path == path) {
            replyError(message, kAlreadyExists, QStringLiteral("Already Exists"));
            co_return;
        }
    }
    if (adapter->advertisements.size() >= 4) {
        replyError(message, kNotPermitted, QStringLiteral("Maximum advertisements reached"));
        co_return;
    }
    const QDBusMessage readProperties = clientCall(owner, path, kProperties, QStringLiteral("GetAll"), {kAdvertisement1});
    const QDBusPendingReply<QVariantMap> read = co_await m_connection.asyncCall(readProperties);
    if (!adapter)
        co_return;
    const QString parseFailure = QStringLiteral("Failed to parse advertisement.");
    if (read.isError()) {
        replyError(message, kFailed, parseFailure);
        co_return;
    }
    const QVariantMap props = read.value();
    Advertisement advertisement{owner, path, props.value(QStringLiteral("Type")).toString(), {}, {}};
    const QString localName = props.value(QStringLiteral("LocalName")).toString();
    const QStringList includes = props.value(QStringLiteral("Includes")).toStringList();
    const bool discoverable = props.value(QStringLiteral("Discoverable")).toBool();
    for (const QString &uuid : props.value(QStringLiteral("ServiceUUIDs")).toStringList())
        advertisement.serviceUuids.append(normalizedUuid(uuid));

    // Legacy advertising data holds 31 bytes: Flags, then one list per UUID size.
    int length = discoverable ? 3 : 0;
    // Each list costs a length byte and a type byte plus its UUIDs. Discoverable with one 16-bit
    // and one 128-bit UUID takes 3 + 4 + 18 = 25 bytes and fits; with two 128-bit UUIDs it takes 3
    // + 34 = 37 and is refused.
    for (int size : {2, 4, 16}) {
        const auto count = std::count_if(advertisement.serviceUuids.cbegin(), advertisement.serviceUuids.cend(),
                                         [size](const QString &uuid) { return uuidSize(uuid) == size; });
        if (count > 0)
            length += 2 + static_cast<int>(count) * size;
    }
    const bool typeValid = advertisement.type == QLatin1String("peripheral") || advertisement.type == QLatin1String("broadcast");
    // Besides the size, two contradictions are refused: a name of its own together with the
    // request to include the adapter's name, and a broadcast that wants to be discoverable.
    if (!typeValid || length > 31 || (!localName.isEmpty() && includes.contains(QStringLiteral("local-name")))
        || (discoverable && advertisement.type == QLatin1String("broadcast"))) {
        replyError(message, kFailed, parseFailure);
        co_return;
    }
    // The name goes into the scan response: 29 bytes at most, cut by bytes.
    QByteArray name = localName.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so a name with accented letters is cut sooner.
    if (name.size() > 29)
        name.truncate(29);
    advertisement.localName = QString::fromUtf8(name);
    // The alias is copied at registration; changing it later does not rename this advertisement.
    if (includes.contains(QStringLiteral("local-name")))
        advertisement.localName = adapter->value(kAdapter1, QStringLiteral("Alias")).toString();

    adapter->advertisements.append(advertisement);
    // The two counts always add up to four: after the first advertisement they are 1 and 3.
    adapter->update(kAdvertisingManager1,
                    {{QStringLiteral("ActiveInstances"), QVariant::fromValue<uchar>(adapter->advertisements.size())},
                     {QStringLiteral("SupportedInstances"),
                      QVariant::fromValue<uchar>(4 - adapter->advertisements.size())}});
    reply(message);
    scanSoon();
}

void VirtualBluez::unregisterAdvertisement(AdapterObject *adapter, const QDBusMessage &message, const QString &path)
{
    const auto removed = adapter->advertisements.removeIf([&](const Advertisement &advertisement) {
        return advertisement.owner == message.service() && advertisement.path == path;
    });
    if (removed == 0)
        return replyError(message, kDoesNotExist, QStringLiteral("Does Not Exist"));
    // Withdrawing an advertisement updates the counts but leaves existing links alone. Advertising
    // matters only at the moment a connection is made.
    adapter->update(kAdvertisingManager1,
                    {{QStringLiteral("ActiveInstances"), QVariant::fromValue<uchar>(adapter->advertisements.size())},
                     {QStringLiteral("SupportedInstances"),
                      QVariant::fromValue<uchar>(4 - adapter->advertisements.size())}});
    reply(message);
}

// ---- connections

void VirtualBluez::connectDevice(DeviceObject *device, const QDBusMessage &message)
{
    // Answers at once when the adapter is off, when the device is connected already, which counts
    // as success, or when a connect is under way. Otherwise the message is kept, and
    // finishConnect() or failConnect() answers it.
    if (!device->adapter->powered)
        return replyError(message, kNotReady, QStringLiteral("Resource Not Ready"));
    if (device->link)
        return reply(message);
    if (device->pendingConnect)
        return replyError(message, kFailed, QStringLiteral("Operation already in progress"));
    device->pendingConnect = message;
    const quint64 attempt = m_nextConnectAttempt++;
    // Ties the timer below to this call. If connect 5 is cancelled and connect 6 starts within the
    // delay, the timer of 5 finds 6 stored and does nothing, so 6 keeps its full delay.
    device->connectAttempt = attempt;
    if (m_connectHang)
        return; // until Disconnect() cancels it
    // The device can be removed before the timer fires, and the guard is then null.
    QPointer<DeviceObject> guard(device);
    QTimer::singleShot(m_connectDelay, this, [this, guard, attempt] {
        if (guard)
            finishConnect(guard, attempt);
    });
}

void VirtualBluez::failConnect(DeviceObject *device, const QString &reason)
{
    // Callers may use this without asking whether a connect is pending. The stored message is
    // cleared as it is taken, so it cannot be answered twice.
    if (!device->pendingConnect)
        return;
    const QDBusMessage message = *std::exchange(device->pendingConnect, std::nullopt);
    replyError(message, kFailed, reason);
}

void VirtualBluez::finishConnect(DeviceObject *device, quint64 attempt)
{
    // The connect may have been cancelled, or cancelled and started again, since the timer was
    // set.
    if (!device->pendingConnect || device->connectAttempt != attempt)
        return;
    AdapterObject *central = device->adapter;
    // The peer is looked up only now, so an adapter that starts advertising during the delay can
    // still be reached.
    AdapterObject *peripheral = adapterByAddress(device->peerAddress);
    if (!central->powered)
        return failConnect(device, QStringLiteral("le-connection-abort-by-local"));
    // Only an advertising, powered peripheral accepts a connection.
    if (!peripheral || !peripheral->powered || peripheral->advertisements.isEmpty())
        return failConnect(device, QStringLiteral("le-connection-timeout"));

    auto link = std::make_unique<Link>();
    link->central = central;
    link->peripheral = peripheral;
    link->centralSide = device;
    link->mtu = m_mtu;
    // The peripheral may never have seen this central, in which case its device object is created
    // here and stays unannounced until further down.
    DeviceObject *other = deviceFor(peripheral, central->address);
    link->peripheralSide = other;
    device->link = link.get();
    other->link = link.get();
    // Moving the unique_ptr into the list does not move the Link, so this address and the two
    // pointers set above stay valid.
    Link *raw = link.get();
    m_links.push_back(std::move(link));

    // Connected is signalled before the reply, so a client sees the property change before its
    // Connect() returns.
    device->update(kDevice1, {{QStringLiteral("Connected"), true}});
    const QDBusMessage message = *std::exchange(device->pendingConnect, std::nullopt);
    reply(message);

    // The peripheral's side learns of the central: a device object of its own.
    const QVariantMap centralSeen{{QStringLiteral("Connected"), true},
                                  {QStringLiteral("Name"), central->value(kAdapter1, QStringLiteral("Alias"))},
                                  {QStringLiteral("Alias"), central->value(kAdapter1, QStringLiteral("Alias"))}};
    // Tells a device the peripheral's client already knows from one just created. The first needs
    // a property change; the second needs an announcement that carries the same values.
    if (m_connection.objectRegisteredAt(other->path())) {
        other->update(kDevice1, centralSeen);
    } else {
        QVariantMap props = other->interfaces().value(kDevice1);
        props.insert(centralSeen);
        other->addInterface(kDevice1, props);
        announce(other);
    }

    // MTU exchange and service discovery follow the link-up, as with bluetoothd.
    QTimer::singleShot(0, this, [this, raw] {
        // The link may have been torn down before this runs, and the raw pointer must not be
        // followed until that is ruled out.
        if (linkAlive(raw))
            resolveServices(raw);
    });
}

bool VirtualBluez::linkAlive(const Link *link) const
{
    // Compares addresses only and never looks into the link, so it may be given a pointer whose
    // link is gone.
    return std::any_of(m_links.cbegin(), m_links.cend(), [link](const auto &entry) { return entry.get() == link; });
}

void VirtualBluez::resolveServices(Link *link)
{
    // MTU is set after mirroring because a kept tree lost it in tearDown() and a new tree has not
    // had it yet. ServicesResolved comes last, since clients take it as the sign that the tree can
    // be used.
    mirror(link->centralSide, link->peripheral);
    for (auto *characteristic : std::as_const(link->centralSide->characteristics))
        characteristic->update(kGattCharacteristic1, {{QStringLiteral("MTU"), QVariant::fromValue<quint16>(link->mtu)}});
    link->centralSide->update(kDevice1, {{QStringLiteral("ServicesResolved"), true}});
}

// Copies the peripheral's registered applications into the central's tree as remote objects. A
// fingerprint of all owners, paths, UUIDs and flags tells whether the existing copy still fits, so
// reconnecting to an unchanged peripheral keeps the same objects and paths.
void VirtualBluez::mirror(DeviceObject *device, AdapterObject *peripheral)
{
    QString fingerprint;
    for (const GattApplication &application : std::as_const(peripheral->applications)) {
        fingerprint += application.owner + application.root;
        for (const GattServiceEntry &service : application.services) {
            fingerprint += QLatin1Char('|') + service.path + service.uuid;
            for (const GattCharacteristicEntry &characteristic : service.characteristics)
                fingerprint += QLatin1Char(',') + characteristic.path + characteristic.uuid + characteristic.flags.join(QLatin1Char(' '));
        }
    }
    // bluetoothd keeps the tree of an earlier connection and signals nothing for it.
    if (fingerprint == device->gattFingerprint && !device->gattObjects.isEmpty())
        return;
    // Also clears the fingerprint, so the new one can only be stored after it.
    removeMirror(device);
    device->gattFingerprint = fingerprint;
    // Handles number the paths. A service takes one and a characteristic two, for its declaration
    // and its value. A first service with two characteristics gives service000a, char000b and
    // char000d, and the next service is service000f.
    int handle = 0x000a;
    for (const GattApplication &application : std::as_const(peripheral->applications)) {
        for (const GattServiceEntry &service : application.services) {
            const QString servicePath = device->path() + QStringLiteral("/service%1").arg(handle, 4, 16, QLatin1Char('0'));
            auto *serviceObject = new BusObject(this, servicePath, device->owner());
            serviceObject->setParent(this);
            serviceObject->addInterface(kGattService1,
                                        {{QStringLiteral("UUID"), service.uuid},
                                         {QStringLiteral("Device"), QVariant::fromValue(QDBusObjectPath(device->path()))},
                                         {QStringLiteral("Primary"), service.primary},
                                         {QStringLiteral("Includes"), QVariant::fromValue(QList<QDBusObjectPath>())}});
            // The service is announced before its characteristics, so a client knows the parent
            // when the children arrive.
            announce(serviceObject);
            device->gattObjects.append(serviceObject);
            ++handle;
            for (const GattCharacteristicEntry &characteristic : service.characteristics) {
                const QString path = servicePath + QStringLiteral("/char%1").arg(handle, 4, 16, QLatin1Char('0'));
                // Carries both sides: its own path and owner are the central's, while the
                // application's owner and entry say where calls are forwarded.
                auto *object = new RemoteCharacteristicObject(this, device, path, application.owner, characteristic);
                object->setParent(this);
                object->addInterface(kGattCharacteristic1,
                                     {{QStringLiteral("UUID"), characteristic.uuid},
                                      {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(servicePath))},
                                      {QStringLiteral("Flags"), characteristic.flags}});
                announce(object);
                device->gattObjects.append(object);
                device->characteristics.append(object);
                handle += 2;
            }
        }
    }
}

// Empties both lists right after retiring, while the objects still exist until the next turn of
// the event loop. Reads and writes under way notice the deletion through their guards.
void VirtualBluez::removeMirror(DeviceObject *device)
{
    // Children first, as bluetoothd removes them.
    for (auto it = device->gattObjects.crbegin(); it != device->gattObjects.crend(); ++it)
        retire(*it);
    device->gattObjects.clear();
    device->characteristics.clear();
    device->gattFingerprint.clear();
}

void VirtualBluez::remirrorLinksOf(AdapterObject *peripheral)
{
    // A changed application list affects every central connected to this peripheral. The MTU is
    // set again because the new objects start without it; where the tree was kept, update() finds
    // no change and stays silent.
    for (const auto &link : m_links) {
        if (link->peripheral != peripheral)
            continue;
        mirror(link->centralSide, peripheral);
        for (auto *characteristic : std::as_const(link->centralSide->characteristics))
            characteristic->update(kGattCharacteristic1, {{QStringLiteral("MTU"), QVariant::fromValue<quint16>(link->mtu)}});
    }
}

// Signals the loss on both sides, clears both device pointers and frees the link. The mirrored
// tree is kept for the next connection. Since this removes an entry from m_links, it must not be
// called while iterating over that list, and the caller's pointer is invalid afterwards.
void VirtualBluez::tearDown(Link *link)
{
    DeviceObject *device = link->centralSide;
    for (auto *characteristic : std::as_const(device->characteristics))
        characteristic->update(kGattCharacteristic1, {}, {QStringLiteral("MTU")});
    // Sent as a signal of its own ahead of Connected, so clients see the services become
    // unavailable before the link ends.
    device->update(kDevice1, {{QStringLiteral("ServicesResolved"), false}});
    device->update(kDevice1, {{QStringLiteral("Connected"), false}});
    device->link = nullptr;
    link->peripheralSide->update(kDevice1, {{QStringLiteral("Connected"), false}});
    link->peripheralSide->link = nullptr;
    // Last step, because the lines above still read the link.
    std::erase_if(m_links, [link](const auto &entry) { return entry.get() == link; });
}

void VirtualBluez::disconnectDevice(DeviceObject *device, const QDBusMessage &message)
{
    // Also cancels a connect under way, which then fails.
    failConnect(device, QStringLiteral("le-connection-abort-by-local"));
    // Disconnecting an unconnected device does nothing and still succeeds.
    if (device->link)
        tearDown(device->link);
    reply(message);
}

void VirtualBluez::dropLinks(const QString &selector)
{
    const QList<AdapterObject *> adapters = select(selector);
    // Links are collected first and torn down afterwards, since tearDown() erases from the list
    // being walked. A link with both ends selected is collected once.
    std::vector<Link *> doomed;
    for (const auto &link : m_links) {
        if (adapters.contains(link->central) || adapters.contains(link->peripheral))
            doomed.push_back(link.get());
    }
    for (Link *link : doomed)
        tearDown(link);
}

// ---- reads and writes

void VirtualBluez::remoteWrite(RemoteCharacteristicObject *characteristic, const QDBusMessage &message,
                               const QByteArray &value, const QVariantMap &options)
{
    // Checks the call in the order link, options, type, running write, size and injected failure,
    // and only then forwards it to the application. The first check that fails decides the error.
    Link *link = characteristic->device->link;
    if (!link)
        return replyError(message, kFailed, QStringLiteral("Not connected"));
    QString type;
    int offset = 0;
    for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
        if (it.key() == QLatin1String("type")) {
            if (!hasType(it.value(), QMetaType::QString))
                return replyError(message, kInvalidArguments, QStringLiteral("Invalid arguments in method call"));
            type = it.value().toString().toLower();
        } else if (it.key() == QLatin1String("offset")) {
            if (!hasType(it.value(), QMetaType::UShort))
                return replyError(message, kInvalidArguments, QStringLiteral("Invalid arguments in method call"));
            offset = it.value().toInt();
        }
    }
    const QStringList &flags = characteristic->entry.flags;
    // Without a type option the flags choose: reliable-write first, then write, and a command when
    // neither is present.
    if (type.isEmpty()) {
        type = flags.contains(QStringLiteral("reliable-write")) ? QStringLiteral("reliable")
            : flags.contains(QStringLiteral("write"))           ? QStringLiteral("request")
                                                                : QStringLiteral("command");
    }
    if (type != QLatin1String("request") && type != QLatin1String("command") && type != QLatin1String("reliable"))
        return replyError(message, kNotSupported, QStringLiteral("Operation is not supported"));
    if (characteristic->writePending)
        return replyError(message, kInProgress, QStringLiteral("In Progress"));
    // A command has to fit in one packet, which has three header bytes: at an MTU of 23 it carries
    // at most 20 bytes. Longer requests are let through.
    if (type == QLatin1String("command") && value.size() > link->mtu - 3)
        return replyError(message, kFailed, QStringLiteral("Failed to initiate write"));
    // Only writes that passed all checks above use up the counter, so a write refused as busy does
    // not consume a planned failure.
    if (m_failWrites > 0) {
        --m_failWrites;
        return replyError(message, kFailed, m_failMessage);
    }

    // The application is given the device as its own client sees it, which is the peripheral's
    // object for the central. The path the central used would mean nothing there.
    QVariantMap appOptions{{QStringLiteral("device"), QVariant::fromValue(QDBusObjectPath(link->peripheralSide->path()))},
                           {QStringLiteral("link"), QStringLiteral("LE")},
                           {QStringLiteral("mtu"), QVariant::fromValue<quint16>(link->mtu)}};
    if (offset != 0)
        appOptions.insert(QStringLiteral("offset"), QVariant::fromValue<quint16>(offset));

    if (flags.contains(QStringLiteral("write-without-response"))) {
        // bluetoothd 5.66 sends every write to such a characteristic without
        // waiting for the application and acknowledges it to the peer at once.
        reply(message);
        // The application's answer is not awaited, so an error from it does not reach the central,
        // and writePending is not needed here.
        m_connection.send(characteristicCall(*characteristic, QStringLiteral("WriteValue"), {value, appOptions}));
        return;
    }

    // Blocks further writes until the application answers or the five seconds are over; either way
    // the watcher finishes and clears it.
    characteristic->writePending = true;
    QPointer<RemoteCharacteristicObject> guard(characteristic);
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(characteristicCall(*characteristic, QStringLiteral("WriteValue"), {value, appOptions}),
                               kApplicationTimeout),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, guard, message](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // The characteristic may be gone by now, for example after its application was
        // unregistered. The message was captured by value, so the caller still gets an answer.
        if (!guard)
            return replyError(message, kFailed, QStringLiteral("Not connected"));
        guard->writePending = false;
        // The link may have dropped during the wait; the central is then told so, even if the
        // application accepted the value.
        if (!guard->device->link)
            return replyError(message, kFailed, QStringLiteral("Not connected"));
        if (call->isError()) {
            const auto error = clientErrorForAtt(attErrorForServerReply(call->error().name(), call->error().message(), true));
            return replyError(message, error.first, error.second);
        }
        reply(message);
    });
}

// Reads from the application piece by piece and answers all calls that joined meanwhile with one
// result. The arguments are copies, and the characteristic is guarded because its mirror can be
// removed during any wait.
QCoro::Task<> VirtualBluez::remoteRead(RemoteCharacteristicObject *characteristicObject, QDBusMessage message,
                                       QVariantMap options)
{
    QPointer<RemoteCharacteristicObject> characteristic(characteristicObject);
    if (!characteristic->device->link) {
        replyError(message, kFailed, QStringLiteral("Not connected"));
        co_return;
    }
    int offset = 0;
    if (options.contains(QStringLiteral("offset"))) {
        if (!hasType(options.value(QStringLiteral("offset")), QMetaType::UShort)) {
            replyError(message, kInvalidArguments, QStringLiteral("Invalid arguments in method call"));
            co_return;
        }
        offset = options.value(QStringLiteral("offset")).toInt();
    }
    if (characteristic->readPending) {
        // The same read again shares the running one; another offset must wait its turn.
        if (offset == characteristic->readOffset)
            characteristic->readWaiters.append(message);
        else
            replyError(message, kInProgress, QStringLiteral("In Progress"));
        co_return;
    }
    characteristic->readPending = true;
    characteristic->readOffset = offset;
    // The first caller is a waiter like the others, so the end of the read has a single way to
    // reply.
    characteristic->readWaiters = {message};

    std::optional<ErrorReply> failure;
    QByteArray value;
    int position = offset;
    // A long read: Read Request, then Read Blob while a piece is full (MTU-1), up to 512 bytes.
    while (true) {
        // Fetched again for every piece, since the link may have ended or been replaced while the
        // last one was awaited.
        Link *link = characteristic->device->link;
        if (!link) {
            failure = ErrorReply{kFailed, QStringLiteral("Not connected")};
            break;
        }
        // Copied before the wait because the link may be freed during it. The test for a full
        // piece must use the same MTU that the application was given.
        const int mtu = link->mtu;
        QVariantMap appOptions{{QStringLiteral("device"), QVariant::fromValue(QDBusObjectPath(link->peripheralSide->path()))},
                               {QStringLiteral("link"), QStringLiteral("LE")},
                               {QStringLiteral("mtu"), QVariant::fromValue<quint16>(mtu)}};
        if (position != 0)
            appOptions.insert(QStringLiteral("offset"), QVariant::fromValue<quint16>(position));
        const QDBusMessage readPiece = characteristicCall(*characteristic, QStringLiteral("ReadValue"), {appOptions});
        const QDBusPendingReply<QByteArray> piece = co_await m_connection.asyncCall(readPiece, kApplicationTimeout);
        if (!characteristic)
            co_return;
        if (piece.isError()) {
            failure = clientErrorForAtt(attErrorForServerReply(piece.error().name(), piece.error().message(), false));
            break;
        }
        // An answer longer than one piece is cut, and the rest is asked for with the next offset.
        // At MTU 23 a piece holds 22 bytes: a 50-byte value comes as 22, 22 and 6, and a 44-byte
        // value needs a third, empty piece to show its end. The second limit stops at 512 bytes in
        // total and does not go negative for a larger offset.
        const QByteArray chunk = piece.value().left(std::min(mtu - 1, std::max(0, 512 - position)));
        value += chunk;
        position += static_cast<int>(chunk.size());
        if (chunk.size() < mtu - 1 || position >= 512)
            break;
    }
    // The list is emptied and the flag cleared before the replies go out, so a new read can start
    // cleanly. A failure in a later piece discards the bytes already read, and every waiter gets
    // the error.
    const QList<QDBusMessage> waiters = std::exchange(characteristic->readWaiters, {});
    characteristic->readPending = false;
    for (const QDBusMessage &waiter : waiters) {
        if (failure)
            replyError(waiter, failure->first, failure->second);
        else
            reply(waiter, {value});
    }
}

// ---- power, clients, control

void VirtualBluez::setAdapterPowered(AdapterObject *adapter, bool powered)
{
    // Repeating the current state sends no signals. An unplugged adapter is left alone, so it
    // cannot be switched on before it is plugged in again.
    if (adapter->powered == powered || !adapter->present)
        return;
    if (!powered) {
        // Power-off drops links, pending connects, discovery sessions and filters;
        // registrations of applications and advertisements stay.
        std::vector<Link *> doomed;
        for (const auto &link : m_links) {
            if (link->central == adapter || link->peripheral == adapter)
                doomed.push_back(link.get());
        }
        for (Link *link : doomed)
            tearDown(link);
        // Devices remain known while the adapter is off; only pending connects and signal strength
        // go.
        for (auto *device : std::as_const(adapter->devices)) {
            failConnect(device, QStringLiteral("le-connection-abort-by-local"));
            device->update(kDevice1, {}, {QStringLiteral("RSSI")});
        }
        if (adapter->discovering) {
            adapter->discovering = false;
            adapter->update(kAdapter1, {{QStringLiteral("Discovering"), false}});
        }
        adapter->filterUuids.clear();
    }
    // Set after the clean-up, so the client sees its links and discovery end before Powered
    // changes. Switching on restores neither, and the client has to start them again.
    adapter->powered = powered;
    adapter->update(kAdapter1, {{QStringLiteral("Powered"), powered}});
}

void VirtualBluez::setPowered(const QString &selector, bool powered)
{
    // Goes through the same path as a client writing Powered itself, so both have the same
    // effects.
    for (auto *adapter : select(selector))
        setAdapterPowered(adapter, powered);
}

void VirtualBluez::setMtu(ushort mtu)
{
    // Kept between 23 and 517: a request for 10 becomes 23 and one for 600 becomes 517. Later
    // connections start with it.
    m_mtu = static_cast<quint16>(std::clamp<int>(mtu, 23, 517));
    // Links already up change at once, and the centrals are told through the MTU property of their
    // characteristics.
    for (const auto &link : m_links) {
        link->mtu = m_mtu;
        for (auto *characteristic : std::as_const(link->centralSide->characteristics))
            characteristic->update(kGattCharacteristic1, {{QStringLiteral("MTU"), QVariant::fromValue<quint16>(m_mtu)}});
    }
}

// Simulates pulling and plugging the radio. The AdapterObject itself survives, so its path,
// address and owner are the same when it returns, but registrations and devices are not restored.
void VirtualBluez::setAdapterPresent(const QString &selector, bool present)
{
    for (auto *adapter : select(selector)) {
        if (adapter->present == present)
            continue;
        if (!present) {
            // Must come while present is still true, because setAdapterPowered() ignores absent
            // adapters. It also ends all links, so the devices below can be retired without
            // tearing any down.
            setAdapterPowered(adapter, false);
            // bluetoothd drops what was registered on the adapter and releases advertisements.
            for (const Advertisement &advertisement : std::as_const(adapter->advertisements)) {
                // Sent without waiting for an answer.
                m_connection.send(QDBusMessage::createMethodCall(advertisement.owner, advertisement.path,
                                                                 kAdvertisement1, QStringLiteral("Release")));
            }
            adapter->advertisements.clear();
            adapter->applications.clear();
            for (DeviceObject *device : std::as_const(adapter->devices)) {
                // The GATT objects below the device go first, then the device, the same order as
                // in removeDevice().
                removeMirror(device);
                retire(device);
            }
            adapter->devices.clear();
            // Read before removeInterfaces() empties the map, since the signal has to name what
            // disappears. The adapter is taken off the bus by hand because retire() would delete
            // it.
            QStringList names = adapter->interfaces().keys();
            names << QStringLiteral("org.freedesktop.DBus.Introspectable") << QStringLiteral("org.freedesktop.DBus.Properties");
            emitSignal(adapter->owner(), QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"),
                       {QVariant::fromValue(QDBusObjectPath(adapter->path())), names});
            m_connection.unregisterObject(adapter->path());
            adapter->removeInterfaces();
            adapter->present = false;
            continue;
        }
        adapter->present = true;
        adapter->powered = true;
        fillAdapter(adapter);
        // As with bluetoothd, the advertising manager arrives a moment after the adapter.
        const QVariantMap advertising = adapter->interfaces().value(kAdvertisingManager1);
        bluez::InterfaceMap first = adapter->interfaces();
        first.remove(kAdvertisingManager1);
        adapter->removeInterfaces();
        for (auto it = first.constBegin(); it != first.constEnd(); ++it)
            adapter->addInterface(it.key(), it.value());
        announce(adapter);
        QPointer<AdapterObject> guard(adapter);
        QTimer::singleShot(20, this, [this, guard, advertising] {
            // The client may have left or the adapter been pulled again within the 20 ms.
            if (!guard || !guard->present)
                return;
            // Stored before the signal, so a client that answers the signal with GetManagedObjects
            // sees the same state.
            guard->addInterface(kAdvertisingManager1, advertising);
            emitSignal(guard->owner(), QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"),
                       {QVariant::fromValue(QDBusObjectPath(guard->path())),
                        QVariant::fromValue(bluez::InterfaceMap{{kAdvertisingManager1, advertising}})});
        });
    }
}

void VirtualBluez::failNextWrites(uint count, const QString &message)
{
    // Replaces any count left from an earlier call, so 0 switches the failures off. An empty
    // message gets a default text.
    m_failWrites = count;
    m_failMessage = message.isEmpty() ? QStringLiteral("Operation failed with ATT error: 0x0e") : message;
}

QStringList VirtualBluez::listAdapters() const
{
    // One line per adapter with its last path part, address, owner and power, such as "hci1
    // C0:DE:00:00:00:01 :1.7 on". Unplugged adapters are listed as off.
    QStringList result;
    for (const auto *adapter : m_adapters) {
        if (!adapter->gone)
            result.append(QStringLiteral("%1 %2 %3 %4")
                              .arg(adapter->path().section(QLatin1Char('/'), -1), adapter->address, adapter->owner(),
                                   adapter->powered ? QStringLiteral("on") : QStringLiteral("off")));
    }
    return result;
}

void VirtualBluez::nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    Q_UNUSED(oldOwner);
    // Unique names begin with a colon and lose their owner when the connection closes. Well-known
    // names changing hands do not matter here.
    if (newOwner.isEmpty() && name.startsWith(QLatin1Char(':')))
        clientGone(name);
}

void VirtualBluez::clientGone(const QString &owner)
{
    // Taking the entry out ends the client's claim to the adapter. A connection that never asked
    // for its objects has none, and there is nothing to do.
    AdapterObject *adapter = m_adapterByOwner.take(owner);
    if (!adapter)
        return;
    // Switching off first drops the links, so the other clients see the disconnect. Advertisements
    // are then cleared without Release calls, as nobody is left to receive them. The object stays
    // in the list, marked as gone, which keeps the indices of the others unique.
    setAdapterPowered(adapter, false);
    adapter->applications.clear();
    adapter->advertisements.clear();
    adapter->gone = true;
}

} // namespace corvane::virtualbluez
