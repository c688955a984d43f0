/*
 * Publishes GATT services and an advertisement to bluetoothd and carries the requests of centrals
 * to the application as signals. The services form one object tree below m_root that is registered
 * as a whole, so a change unregisters it first, and restoreRegistrations publishes again when an
 * adapter returns. Each request carries an id that the application hands back to respondToRead or
 * respondToWrite. Reads go out at once, while writes pass through m_writes and are handed over one
 * at a time, the next only after the previous was answered. Lost links travel through the same
 * queue.
 */
#include "platform/bluez/bluez_peripheral.h"

#include "platform/bluez/bluez_gatt_objects.h"
#include "platform/bluez/bluez_names.h"
#include "platform/bluez/bluez_session.h"
#include "platform/errors.h"

#include "gattcharacteristic1adaptor.h"
#include "gattmanager1_interface.h"
#include "leadvertisement1adaptor.h"
#include "leadvertisingmanager1_interface.h"
#include "objectmanageradaptor.h"

#include <QCoro/QCoroDBusPendingReply>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corvane::bluez {

namespace {

// Bare lower-case text without the braces QUuid adds by default, the form BlueZ uses for UUIDs.
QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

// The strings are the names BlueZ defines for the Flags property. A characteristic with Read and
// Write gives "read" and "write", in that order.
QStringList flagsFor(CharacteristicProperties properties)
{
    QStringList flags;
    if (properties.testFlag(CharacteristicProperty::Read))
        flags.append(QStringLiteral("read"));
    if (properties.testFlag(CharacteristicProperty::Write))
        flags.append(QStringLiteral("write"));
    if (properties.testFlag(CharacteristicProperty::WriteWithoutResponse))
        flags.append(QStringLiteral("write-without-response"));
    return flags;
}

bool isError(const QDBusError &error, const char *name)
{
    return error.isValid() && error.name() == QLatin1String(name);
}

// Numbers the peripherals of this process from 1, so that a second one exports under
// /org/corvane/peripheral2 and does not collide with the first on the same bus connection.
int nextInstance()
{
    static int counter = 0;
    return ++counter;
}

// The writes of a flood are freed in the middle of the heap, below what was
// allocated while they waited, and in the heap of Qt D-Bus's own thread;
// free() gives back only the top of a heap, so give the free pages back here.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace

// The root and the advertisement are exported once here and stay until destruction, while the
// service objects below the root come and go with addService and removeAllServices.
BluezPeripheral::BluezPeripheral(GattWriteQueue::Limits writeLimits, QObject *parent)
    : BlePeripheral(parent)
    , m_session(new BluezSession(BluezSession::Role::Peripheral, this))
    , m_root(QStringLiteral("/org/corvane/peripheral%1").arg(nextInstance()))
    , m_writes(writeLimits)
{
    connect(m_session, &BluezSession::stateChanged, this, &BlePeripheral::stateChanged);
    connect(m_session, &BluezSession::adapterLost, this, [this] {
        // bluetoothd forgot our registrations along with the adapter, and
        // every link on it is gone.
        m_applicationRegistered = false;
        // With both flags cleared, no removal is sent for registrations that no longer exist, and
        // restoreRegistrations knows it has to publish again.
        m_advertisementRegistered = false;
        m_longReads.clear();
        // A copy of the keys, because linkGone erases from m_linkedDevices during the loop.
        const QStringList linked = m_linkedDevices.keys();
        const LifetimeGuard alive = m_lifetime.guard();
        for (const QString &device : linked) {
            if (alive)
                linkGone(device);
        }
    });
    // Only an explicit false counts. A change without Connected would otherwise read as false and
    // end the link.
    connect(m_session, &BluezSession::propertiesChanged, this,
            [this](const QString &path, const QString &interface, const QVariantMap &changed) {
                if (interface == kDeviceInterface && changed.contains(QStringLiteral("Connected"))
                    && !changed.value(QStringLiteral("Connected")).toBool())
                    linkGone(path);
            });
    // A device object can vanish with its link. If Connected was already reported as false,
    // linkGone finds no entry any more and does nothing.
    connect(m_session, &BluezSession::interfacesRemoved, this, [this](const QString &path, const QStringList &interfaces) {
        if (interfaces.contains(kDeviceInterface))
            linkGone(path);
    });
    connect(m_session, &BluezSession::adapterReady, this, [this] { restoreRegistrations(); });
    // bluetoothd may add the managers to the adapter a moment after the adapter.
    connect(m_session, &BluezSession::interfacesAdded, this, [this](const QString &path, const InterfaceMap &interfaces) {
        // The two managers may arrive in separate signals. Calling again does no harm, since
        // restoreRegistrations publishes only what is not registered yet.
        if (path == m_session->adapterPath()
            && (interfaces.contains(kGattManagerInterface) || interfaces.contains(kAdvertisingManagerInterface)))
            restoreRegistrations();
    });

    // The argument is the owner, not a QObject parent, so the destructor deletes both objects
    // itself. The adaptors are children of the objects they serve, and ExportAdaptors exposes just
    // what they declare.
    m_application = new LocalApplication(this);
    new ObjectManagerAdaptor(m_application);
    m_advertisement = new LocalAdvertisement(this);
    new LEAdvertisement1Adaptor(m_advertisement);
    auto connection = m_session->connection();
    connection.registerObject(m_root, m_application, QDBusConnection::ExportAdaptors);
    connection.registerObject(advertisementPath(), m_advertisement,
                              QDBusConnection::ExportAdaptors);
}

// bluetoothd is told first, then the paths are taken off the bus, and only then are the objects
// behind them deleted.
BluezPeripheral::~BluezPeripheral()
{
    auto connection = m_session->connection();
    // Leaving unregisters nothing by itself while the connection stays: tell bluetoothd.
    if (m_advertisementRegistered) {
        // Goes to the adapter that accepted the registration, which need not be the session's
        // current one. The reply is not awaited.
        OrgBluezLEAdvertisingManager1Interface manager(kService, m_advertisementAdapter, connection);
        manager.UnregisterAdvertisement(QDBusObjectPath(advertisementPath()));
    }
    if (m_applicationRegistered) {
        OrgBluezGattManager1Interface manager(kService, m_applicationAdapter, connection);
        manager.UnregisterApplication(QDBusObjectPath(m_root));
    }
    unexportObjects();
    connection.unregisterObject(advertisementPath());
    connection.unregisterObject(m_root);
    delete m_application;
    delete m_advertisement;
}

AdapterState BluezPeripheral::state() const
{
    return m_session->state();
}

// Never returns an empty path. The error has the name BlueZ itself uses for an adapter that is not
// ready.
QString BluezPeripheral::requireAdapter() const
{
    const QString adapter = m_session->adapterPath();
    if (adapter.isEmpty())
        throw PlatformError(QStringLiteral("org.bluez.Error.NotReady"), QStringLiteral("No Bluetooth adapter"));
    return adapter;
}

// Unregisters while the objects are still exported, so bluetoothd does not hold an application
// whose objects have gone.
QCoro::Task<> BluezPeripheral::removeAllServices()
{
    const LifetimeGuard alive = m_lifetime.guard();
    if (m_applicationRegistered)
        co_await unregisterApplication();
    // unregisterApplication also returns normally when the peripheral was destroyed during the
    // wait, so this must be checked before any member is used.
    if (!alive)
        co_return;
    unexportObjects();
    m_services.clear();
}

QCoro::Task<> BluezPeripheral::addService(GattServiceDefinition service)
{
    const LifetimeGuard alive = m_lifetime.guard();
    // bluetoothd ignores objects added after registration: register the whole tree again.
    if (m_applicationRegistered)
        co_await unregisterApplication();
    if (!alive)
        co_return;
    // The definition stays in the list even if registering throws. Without an adapter, for
    // example, registerApplication fails with NotReady, and restoreRegistrations publishes the
    // service once an adapter is there.
    m_services.append(service);
    // The new tree reuses paths such as service0, and a path can be registered only once, so the
    // old objects must go first.
    unexportObjects();
    exportObjects();
    co_await registerApplication();
}

// bluetoothd reads the content only when the advertisement is registered, so a running one is
// removed before the new name and UUIDs are set.
QCoro::Task<> BluezPeripheral::startAdvertising(QString localName, QList<QUuid> serviceUuids)
{
    const LifetimeGuard alive = m_lifetime.guard();
    if (m_advertisementRegistered)
        co_await unregisterAdvertisement();
    if (!alive)
        co_return;
    QStringList uuids;
    for (const QUuid &uuid : serviceUuids)
        uuids.append(uuidText(uuid));
    m_advertisement->setContent(localName, uuids);
    m_advertisingWanted = true;
    try {
        co_await registerAdvertisement();
    } catch (...) {
        // Keeps restoreRegistrations from later starting an advertisement whose start was reported
        // to the caller as failed.
        if (alive)
            m_advertisingWanted = false;
        throw;
    }
}

QCoro::Task<> BluezPeripheral::stopAdvertising()
{
    // Cleared before the wait, so that restoreRegistrations does not publish the advertisement
    // again in the meantime.
    m_advertisingWanted = false;
    if (m_advertisementRegistered)
        co_await unregisterAdvertisement();
}

// Expects the whole value from byte 0 even if the request had an offset, because servePiece skips
// the offset itself. An id can be answered once; a second answer throws UnknownRequest.
QCoro::Task<> BluezPeripheral::respondToRead(quint64 requestId, QByteArray value)
{
    const auto it = m_reads.constFind(requestId);
    if (it == m_reads.constEnd())
        throw PlatformError(QStringLiteral("UnknownRequest"), QStringLiteral("No read request %1").arg(requestId));
    // Copied before the erase, which invalidates the iterator.
    const PendingRead read = *it;
    m_reads.erase(it);
    servePiece(read.message, read.key, value, read.offset, read.mtu);
    co_return;
}

QCoro::Task<> BluezPeripheral::respondToWrite(quint64 requestId)
{
    // finish() ends the write in flight and rejects an id that it does not know, so a reply cannot
    // be sent twice.
    if (!m_writes.finish(requestId))
        throw PlatformError(QStringLiteral("UnknownRequest"), QStringLiteral("No write request %1").arg(requestId));
    // take() gives an invalid message when no call was stored, as for writes that expect no reply,
    // and then nothing is sent.
    if (const QDBusMessage call = m_writeCalls.take(requestId); call.type() == QDBusMessage::MethodCallMessage)
        m_session->connection().send(call.createReply());
    // The next write is handed over from the event loop, not from inside the application's own
    // call.
    if (m_writes.hasWaiting())
        scheduleDispatch();
    co_return;
}

// Describes the tree for GetManagedObjects. The paths must match those of exportObjects, and both
// derive them from the list positions: the second characteristic of the first service is
// service0/char1 below m_root. The order of m_services must therefore not change between the two.
ManagedObjects BluezPeripheral::managedObjects() const
{
    ManagedObjects objects;
    for (int s = 0; s < m_services.size(); ++s) {
        const GattServiceDefinition &service = m_services.at(s);
        const QString servicePath = m_root + QStringLiteral("/service%1").arg(s);
        QVariantMap serviceProps{{QStringLiteral("UUID"), uuidText(service.uuid)},
                                 {QStringLiteral("Primary"), service.primary}};
        if (!service.includedServices.isEmpty()) {
            // Included services must be our own service objects.
            QList<QDBusObjectPath> includes;
            // Services are looked up by UUID. One that matches nothing here adds no entry, and a
            // UUID shared by several services adds each of them.
            for (const QUuid &included : service.includedServices) {
                for (int other = 0; other < m_services.size(); ++other) {
                    if (m_services.at(other).uuid == included)
                        includes.append(QDBusObjectPath(m_root + QStringLiteral("/service%1").arg(other)));
                }
            }
            // Wrapped as a list of object paths, so that it travels as D-Bus type "ao" and not as
            // an array of strings.
            serviceProps.insert(QStringLiteral("Includes"), QVariant::fromValue(includes));
        }
        objects.insert(QDBusObjectPath(servicePath), {{QString(kGattServiceInterface), serviceProps}});
        for (int c = 0; c < service.characteristics.size(); ++c) {
            const GattCharacteristicDefinition &characteristic = service.characteristics.at(c);
            const QVariantMap props{{QStringLiteral("UUID"), uuidText(characteristic.uuid)},
                                    {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(servicePath))},
                                    {QStringLiteral("Flags"), flagsFor(characteristic.properties)}};
            objects.insert(QDBusObjectPath(servicePath + QStringLiteral("/char%1").arg(c)),
                           {{QString(kGattCharacteristicInterface), props}});
        }
    }
    return objects;
}

void BluezPeripheral::exportObjects()
{
    auto connection = m_session->connection();
    for (int s = 0; s < m_services.size(); ++s) {
        const QString servicePath = m_root + QStringLiteral("/service%1").arg(s);
        // A bare object is enough here, since the service's properties reach bluetoothd through
        // managedObjects and no method of the service is called.
        auto *serviceObject = new QObject(this);
        connection.registerObject(servicePath, serviceObject, QDBusConnection::ExportAdaptors);
        m_exported.append(serviceObject);
        m_exportedPaths.append(servicePath);
        const auto &characteristics = m_services.at(s).characteristics;
        for (int c = 0; c < characteristics.size(); ++c) {
            const QString path = servicePath + QStringLiteral("/char%1").arg(c);
            auto *object = new LocalCharacteristic(this, path, characteristics.at(c).uuid);
            new GattCharacteristic1Adaptor(object);
            connection.registerObject(path, object, QDBusConnection::ExportAdaptors);
            // Entered here so that unexportObjects deletes it; a LocalCharacteristic has no
            // QObject parent that would do so.
            m_exported.append(object);
            m_exportedPaths.append(path);
        }
    }
}

// Paths leave the bus before the objects are deleted, so that no call reaches a dead object. With
// nothing exported it does nothing to the bus.
void BluezPeripheral::unexportObjects()
{
    auto connection = m_session->connection();
    for (const QString &path : std::as_const(m_exportedPaths))
        connection.unregisterObject(path);
    qDeleteAll(m_exported);
    m_exported.clear();
    m_exportedPaths.clear();
    // The keys contain characteristic paths, which may name a different characteristic after the
    // next export.
    m_longReads.clear();
}

QString BluezPeripheral::advertisementPath() const
{
    return m_root + QStringLiteral("/advertisement0");
}

// Returns true once bluetoothd is in the wanted state and false if the peripheral was destroyed
// during the wait, in which case the caller must not touch its members. alreadyDone is kept as a
// pointer across the wait, so it has to outlive it; the callers pass string literals.
QCoro::Task<bool> BluezPeripheral::awaitRegistration(QDBusPendingReply<> pending, const char *alreadyDone)
{
    const LifetimeGuard alive = m_lifetime.guard();
    const QDBusPendingReply<> reply = co_await pending;
    if (!alive)
        co_return false;
    // Registering what is registered, or removing what is gone, is no failure.
    if (reply.isError() && !isError(reply.error(), alreadyDone))
        raise(reply.error());
    co_return true;
}

QCoro::Task<> BluezPeripheral::registerApplication()
{
    // With no services nothing is registered and the flag stays false, so there will be nothing to
    // unregister either.
    if (m_services.isEmpty())
        co_return;
    const QString adapter = requireAdapter();
    OrgBluezGattManager1Interface manager(kService, adapter, m_session->connection());
    // bluetoothd calls back into GetManagedObjects before it answers; the
    // event loop keeps serving that call while we wait.
    if (!co_await awaitRegistration(manager.RegisterApplication(QDBusObjectPath(m_root), {}), "org.bluez.Error.AlreadyExists"))
        co_return;
    m_applicationRegistered = true;
    // Remembered because the session may move to another adapter, while unregistering has to
    // address this one.
    m_applicationAdapter = adapter;
}

QCoro::Task<> BluezPeripheral::unregisterApplication()
{
    OrgBluezGattManager1Interface manager(kService, m_applicationAdapter, m_session->connection());
    if (!co_await awaitRegistration(manager.UnregisterApplication(QDBusObjectPath(m_root)), "org.bluez.Error.DoesNotExist"))
        co_return;
    // Reached only when bluetoothd confirmed the removal or did not know the application. After
    // any other error the flag stays set.
    m_applicationRegistered = false;
}

QCoro::Task<> BluezPeripheral::registerAdvertisement()
{
    const QString adapter = requireAdapter();
    OrgBluezLEAdvertisingManager1Interface manager(kService, adapter, m_session->connection());
    // bluetoothd reads the properties of m_advertisement while it handles this call, so setContent
    // must have run before.
    if (!co_await awaitRegistration(manager.RegisterAdvertisement(QDBusObjectPath(advertisementPath()), {}),
                                    "org.bluez.Error.AlreadyExists"))
        co_return;
    m_advertisementRegistered = true;
    m_advertisementAdapter = adapter;
}

QCoro::Task<> BluezPeripheral::unregisterAdvertisement()
{
    OrgBluezLEAdvertisingManager1Interface manager(kService, m_advertisementAdapter, m_session->connection());
    if (!co_await awaitRegistration(manager.UnregisterAdvertisement(QDBusObjectPath(advertisementPath())),
                                    "org.bluez.Error.DoesNotExist"))
        co_return;
    // As with the application, the flag changes only after the removal is certain.
    m_advertisementRegistered = false;
}

// Runs from signal handlers that do not await it, so errors are logged here. If a manager
// interface is not there yet, its part is skipped, and the interfacesAdded signal for it leads
// back here.
QCoro::Task<> BluezPeripheral::restoreRegistrations()
{
    // After a restart of bluetoothd or a new adapter: publish again what we had.
    const LifetimeGuard alive = m_lifetime.guard();
    const QString adapter = m_session->adapterPath();
    try {
        if (!m_services.isEmpty() && !m_applicationRegistered && m_session->hasInterface(adapter, kGattManagerInterface))
            co_await registerApplication();
        // The guard is tested first because the wait above may have outlived the object. The
        // adapter path is read again, since it may have changed during that wait.
        if (alive && m_advertisingWanted && !m_advertisementRegistered
            && m_session->hasInterface(m_session->adapterPath(), kAdvertisingManagerInterface))
            co_await registerAdvertisement();
    } catch (const std::exception &error) {
        qWarning("bluez: registering again failed: %s", error.what());
    }
}

void BluezPeripheral::advertisementReleased()
{
    // m_advertisingWanted stays as it is, so the next restoreRegistrations registers the
    // advertisement again.
    m_advertisementRegistered = false;
}

// The fallback takes the last path element, cuts the four characters "dev_" and turns underscores
// into colons, so dev_AA_BB_CC_DD_EE_FF gives AA:BB:CC:DD:EE:FF.
QString BluezPeripheral::peerIdForDevice(const QString &devicePath) const
{
    QString address = m_session->properties(devicePath, kDeviceInterface).value(QStringLiteral("Address")).toString();
    if (address.isEmpty()) {
        // Not cached yet: the path carries the address (dev_AA_BB_CC_DD_EE_FF).
        address = devicePath.section(QLatin1Char('/'), -1).mid(4).replace(QLatin1Char('_'), QLatin1Char(':'));
    }
    return peerIdForAddress(address);
}

// Fixes the peer id at the first request of a link. linkGone can then still name the peer after
// its device object has left the cache, and it ignores devices that never sent a request.
QString BluezPeripheral::linkPeer(const QString &devicePath)
{
    auto linked = m_linkedDevices.find(devicePath);
    if (linked == m_linkedDevices.end())
        linked = m_linkedDevices.insert(devicePath, peerIdForDevice(devicePath));
    return *linked;
}

void BluezPeripheral::handleRead(LocalCharacteristic *characteristic, const QDBusMessage &message,
                                 const QVariantMap &options)
{
    const QString device = qdbus_cast<QDBusObjectPath>(options.value(QStringLiteral("device"))).path();
    // 23 is the default ATT MTU of an LE link, assumed when bluetoothd names none.
    const int mtu = options.contains(QStringLiteral("mtu")) ? options.value(QStringLiteral("mtu")).toInt() : 23;
    const int offset = options.value(QStringLiteral("offset")).toInt();
    // Keeps the long reads of two centrals on the same characteristic apart. The separator cannot
    // occur in a D-Bus object path, so keys are unambiguous.
    const QString key = device + QLatin1Char('|') + characteristic->path();

    // A later piece of a long read comes from the value the application gave
    // for that read, so the peer never mixes two values.
    const auto longRead = m_longReads.constFind(key);
    if (offset > 0 && longRead != m_longReads.constEnd() && longRead->nextOffset == offset) {
        servePiece(message, key, longRead->value, offset, mtu);
        return;
    }
    // Any other read, whether from offset 0 or from an unexpected offset, discards the old value
    // and asks the application again.
    m_longReads.remove(key);

    const quint64 id = m_nextRequestId++;
    // Stored before the signal, because a slot may call respondToRead while it is still being
    // emitted.
    m_reads.insert(id, PendingRead{message, key, offset, mtu});
    Q_EMIT readRequested(GattRequest{id, linkPeer(device), characteristic->uuid(), offset, {}});
}

// value is taken by value: it may be the long read's own value, which the
// bookkeeping below replaces.
void BluezPeripheral::servePiece(const QDBusMessage &message, const QString &key, QByteArray value, int offset, int mtu)
{
    auto connection = m_session->connection();
    // An offset equal to the size is valid and gives an empty answer. A 22-byte value at MTU 23
    // needs this: the first piece is full, so the peer asks again at offset 22 and learns that the
    // value has ended.
    if (offset > value.size()) {
        m_longReads.remove(key);
        connection.send(message.createErrorReply(QStringLiteral("org.bluez.Error.InvalidOffset"),
                                                 QStringLiteral("Invalid offset")));
        return;
    }
    // The peer takes MTU-1 bytes per piece and asks for more while a piece is
    // full, up to the 512-byte limit of an attribute value.
    const int piece = std::max(mtu - 1, 1);
    // For 50 bytes at MTU 23 a piece is 22 bytes. The reads at 0 and 22 leave full pieces and
    // store 22 and 44 as the next offset; at 44 only 6 bytes remain, so the entry is removed.
    const int next = offset + piece;
    if (value.size() - offset >= piece && next < 512)
        m_longReads.insert(key, LongRead{value, next});
    else
        m_longReads.remove(key);
    // Carries everything from the offset on, not just one piece.
    connection.send(message.createReply(QVariant::fromValue(value.mid(offset))));
}

// The queue decides about the write, and its answer is carried out here: keep the call for a later
// reply, refuse this write, refuse writes it dropped, and report the centrals it cut off.
void BluezPeripheral::handleWrite(LocalCharacteristic *characteristic, const QDBusMessage &message,
                                  const QByteArray &value, const QVariantMap &options)
{
    const QString device = qdbus_cast<QDBusObjectPath>(options.value(QStringLiteral("device"))).path();
    const quint64 id = m_nextRequestId++;
    const GattWriteQueue::Admission admission = m_writes.push(
        GattRequest{id, linkPeer(device), characteristic->uuid(), options.value(QStringLiteral("offset")).toInt(), value});
    if (admission.queued) {
        // bluetoothd sends writes to a write-without-response characteristic
        // without expecting an answer; nothing of those calls is kept.
        if (message.isReplyRequired())
            m_writeCalls.insert(id, message);
        // With a write in flight, respondToWrite schedules the next one instead.
        if (!m_writes.hasWriteInFlight())
            scheduleDispatch();
    } else {
        refuseWrite(message);
    }
    // Dropped ids without a stored call yield an invalid message, which refuseWrite ignores.
    for (const quint64 dropped : admission.dropped)
        refuseWrite(m_writeCalls.take(dropped));
    // A slot may destroy the peripheral. The list is part of a local object, so the loop itself
    // can still finish.
    const LifetimeGuard alive = m_lifetime.guard();
    for (const QString &refused : admission.cutOff) {
        if (alive)
            Q_EMIT writesRefused(refused);
    }
}

void BluezPeripheral::refuseWrite(const QDBusMessage &message)
{
    // What a peripheral answers when it cannot take a write: the central
    // gets an ATT application error.
    if (message.type() == QDBusMessage::MethodCallMessage && message.isReplyRequired())
        m_session->connection().send(message.createErrorReply(QStringLiteral("org.bluez.Error.Failed"),
                                                              QStringLiteral("Too many writes waiting")));
}

// Keeps at most one dispatch pending. The queued call returns to the event loop first, so an
// application that answers each write inside its slot does not make the stack grow with every
// waiting write.
void BluezPeripheral::scheduleDispatch()
{
    if (m_dispatchScheduled)
        return;
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(this, &BluezPeripheral::dispatchNextWrite, Qt::QueuedConnection);
}

void BluezPeripheral::dispatchNextWrite()
{
    // Cleared before anything is emitted, so that a respondToWrite called from the slot can
    // schedule the next dispatch.
    m_dispatchScheduled = false;
    const LifetimeGuard alive = m_lifetime.guard();
    // Links that went down before the next write are reported first.
    while (alive) {
        // Link drops are reported in a row up to the first write. After a write the function
        // returns, since the next one has to wait for respondToWrite.
        std::optional<GattWriteQueue::Event> next = m_writes.takeNext();
        if (!next)
            return;
        if (const auto *drop = std::get_if<GattWriteQueue::LinkDrop>(&*next)) {
            Q_EMIT linkDropped(drop->peerId);
            continue;
        }
        Q_EMIT writeRequested(std::get<GattRequest>(*next));
        return;
    }
}

// Can be called several times for one link, by Connected turning false, by the removal of the
// device and by the loss of the adapter. Only the first call finds an entry and has an effect.
void BluezPeripheral::linkGone(const QString &devicePath)
{
    const auto linked = m_linkedDevices.constFind(devicePath);
    if (linked == m_linkedDevices.constEnd())
        return;
    // A copy, because the erase destroys the entry it comes from.
    const QString peerId = *linked;
    m_linkedDevices.erase(linked);
    // Asked before dropLink changes what the queue holds for this peer.
    const bool flooded = m_writes.isCutOff(peerId);
    // Behind the writes of that central still waiting to be handed over, so
    // the application sees everything the central wrote before the link went.
    m_writes.dropLink(peerId);
    // Trimming goes through the whole heap, so it is done only for a central whose writes had been
    // cut off.
    if (flooded)
        giveBackFreedMemory();
    // With a write in flight the drop waits in the queue, and scheduling is left to
    // respondToWrite.
    if (!m_writes.hasWriteInFlight())
        scheduleDispatch();
}

} // namespace corvane::bluez
