/*
 * Turns bluetoothd's D-Bus objects into the coroutines and signals of the central role. Discovery
 * runs on Adapter1, and the device objects cached by m_session pass through considerDevice before
 * they are emitted as discovered. A successful connectToPeer puts the device path into m_linked;
 * discoverServices and maximumWriteLength throw for a path outside that set, so connecting comes
 * first. The services are read from the session's cache, and the object path stored as a
 * characteristic's handle is what read and writeWithResponse later address. D-Bus errors which
 * only say that the wanted state already holds are swallowed, and other errors go to raise.
 */
#include "platform/bluez/bluez_central.h"

#include "platform/bluez/bluez_names.h"
#include "platform/bluez/bluez_session.h"
#include "platform/errors.h"

#include "adapter1_interface.h"
#include "device1_interface.h"
#include "gattcharacteristic1_interface.h"

#include <QCoro/QCoroDBusPendingReply>

namespace corvane::bluez {

namespace {

const QString kUuids = QStringLiteral("UUIDs");
const QString kRssi = QStringLiteral("RSSI");
const QString kName = QStringLiteral("Name");
const QString kAddress = QStringLiteral("Address");
const QString kConnected = QStringLiteral("Connected");

// A successful reply has an invalid error, so it matches no name. Callers use this to let single,
// expected D-Bus errors through.
bool isError(const QDBusError &error, const char *name)
{
    return error.isValid() && error.name() == QLatin1String(name);
}

// Built outside the coroutines: GCC 12 mishandles string literals in their frames.
QVariantMap requestWriteOptions()
{
    return {{QStringLiteral("type"), QStringLiteral("request")}};
}

// Uses a BlueZ error name, so callers handle a refusal made here like one that came from
// bluetoothd.
[[noreturn]] void notConnected()
{
    throw PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("Not connected"));
}

} // namespace

// The session is a QObject child and is deleted only after the destructor body has run, which is
// why the destructor can still use its connection.
BluezCentral::BluezCentral(QObject *parent)
    : BleCentral(parent)
    , m_session(new BluezSession(BluezSession::Role::Central, this))
{
    connect(m_session, &BluezSession::stateChanged, this, [this](AdapterState state) {
        // Power-off ends every discovery session; a wanted scan resumes on power-on.
        if (state == AdapterState::PoweredOn && m_discoveryWanted)
            resumeDiscovery();
        // No link outlives the power. Emptying the set also makes a waiting discoverServices throw
        // at its next check.
        if (state != AdapterState::PoweredOn)
            m_linked.clear();
        // Emitted last, so a slot already sees m_linked in its new state.
        Q_EMIT stateChanged(state);
    });
    // The proxies are keyed by object paths below the adapter that is now gone.
    connect(m_session, &BluezSession::adapterLost, this, [this] { m_characteristics.clear(); });
    connect(m_session, &BluezSession::interfacesAdded, this,
            [this](const QString &path, const InterfaceMap &interfaces) {
                if (interfaces.contains(kDeviceInterface))
                    considerDevice(path);
            });
    connect(m_session, &BluezSession::propertiesChanged, this,
            [this](const QString &path, const QString &interface, const QVariantMap &changed, const QStringList &) {
                // A report during discovery sets RSSI or the advertised data again.
                if (interface != kDeviceInterface)
                    return;
                // The map holds only what changed. Without the contains() test a plain RSSI report
                // would read as Connected being false and drop a live link.
                if (changed.contains(kConnected) && !changed.value(kConnected).toBool())
                    m_linked.remove(path);
                // considerDevice looks at the whole cached device again, so a peer whose UUIDs
                // arrive later than its object is still reported once they match.
                if (changed.contains(kRssi) || changed.contains(kUuids) || changed.contains(kName))
                    considerDevice(path);
            });
}

BluezCentral::~BluezCentral()
{
    // Links and connection attempts of this role end with it; nobody waits
    // for the answers.
    const QDBusConnection connection = m_session->connection();
    // The sum of the two sets is a union, so a path present in both gets a single Disconnect.
    // send() queues the message and returns without waiting.
    for (const QString &path : m_linked + m_connecting) {
        connection.send(QDBusMessage::createMethodCall(kService, path, QString(kDeviceInterface),
                                                       QStringLiteral("Disconnect")));
    }
}

AdapterState BluezCentral::state() const
{
    return m_session->state();
}

// The filter and the flag are set before the first wait, because device reports can arrive while
// StartDiscovery is still unanswered and considerDevice drops them as long as the flag is false.
QCoro::Task<> BluezCentral::startDiscovery(QList<QUuid> serviceUuids)
{
    const LifetimeGuard alive = m_lifetime.guard();
    m_filter = serviceUuids;
    m_discoveryWanted = true;
    try {
        co_await beginDiscovery();
    } catch (...) {
        // The coroutine can outlive the object, so the member is touched only while the guard
        // holds. Clearing the flag keeps a failed start from being resumed at the next power-on.
        if (alive)
            m_discoveryWanted = false;
        throw;
    }
}

// Shared by the first start and by resumeDiscovery, which is why it takes the UUIDs from m_filter
// and not from a parameter. The filter is set before discovery starts.
QCoro::Task<> BluezCentral::beginDiscovery()
{
    const QString adapterPath = m_session->adapterPath();
    if (adapterPath.isEmpty())
        throw PlatformError(QStringLiteral("org.bluez.Error.NotReady"), QStringLiteral("No Bluetooth adapter"));
    // BlueZ takes bare UUID text, whereas QUuid puts braces around it by default. An empty
    // m_filter gives an empty list, which asks for all LE devices.
    QStringList uuids;
    for (const QUuid &uuid : std::as_const(m_filter))
        uuids.append(uuid.toString(QUuid::WithoutBraces).toLower());
    // DuplicateData defaults differ between BlueZ's code and its documents: say it.
    const QVariantMap filter{{kUuids, uuids},
                             {QStringLiteral("Transport"), QStringLiteral("le")},
                             {QStringLiteral("DuplicateData"), false}};
    OrgBluezAdapter1Interface adapter(kService, adapterPath, m_session->connection());
    const QDBusPendingReply<> filterReply = co_await adapter.SetDiscoveryFilter(filter);
    if (filterReply.isError())
        raise(filterReply.error());
    const QDBusPendingReply<> startReply = co_await adapter.StartDiscovery();
    // InProgress: this connection's session is already running.
    if (startReply.isError() && !isError(startReply.error(), "org.bluez.Error.InProgress"))
        raise(startReply.error());
}

// Started from a signal handler that awaits nothing, so errors end here in the log.
// m_discoveryWanted stays true, and the next power-on tries again.
QCoro::Task<> BluezCentral::resumeDiscovery()
{
    try {
        co_await beginDiscovery();
    } catch (const std::exception &error) {
        qWarning("bluez: resuming discovery failed: %s", error.what());
    }
}

QCoro::Task<> BluezCentral::stopDiscovery()
{
    // Cleared before the call, so nothing more is reported while bluetoothd is still answering and
    // a power-on no longer resumes the scan.
    m_discoveryWanted = false;
    const QString adapterPath = m_session->adapterPath();
    // Without an adapter there is nothing to stop, so this counts as success, whereas
    // beginDiscovery throws in the same case.
    if (adapterPath.isEmpty())
        co_return;
    OrgBluezAdapter1Interface adapter(kService, adapterPath, m_session->connection());
    const QDBusPendingReply<> reply = co_await adapter.StopDiscovery();
    // Failed: no session was running; NotReady: power-off already ended it.
    if (reply.isError() && !isError(reply.error(), "org.bluez.Error.Failed")
        && !isError(reply.error(), "org.bluez.Error.NotReady"))
        raise(reply.error());
}

// Both the new-object and the changed-property signals end here, so one peer can be emitted many
// times during a scan.
void BluezCentral::considerDevice(const QString &path)
{
    const QString adapterPath = m_session->adapterPath();
    // The added slash keeps adapters apart: /org/bluez/hci1 must not match
    // /org/bluez/hci10/dev_AA_BB_CC_DD_EE_FF.
    if (!m_discoveryWanted || adapterPath.isEmpty() || !path.startsWith(adapterPath + QLatin1Char('/')))
        return;
    const QVariantMap props = m_session->properties(path, kDeviceInterface);
    // bluetoothd may create objects for advertisers outside the filter: check the UUIDs here.
    QList<QUuid> advertised;
    for (const QString &uuid : props.value(kUuids).toStringList())
        advertised.append(QUuid(uuid));
    // One shared UUID is enough. A device without UUIDs passes only when the filter is empty.
    if (!m_filter.isEmpty()) {
        const bool matches = std::any_of(advertised.cbegin(), advertised.cend(),
                                         [this](const QUuid &uuid) { return m_filter.contains(uuid); });
        if (!matches)
            return;
    }
    DiscoveredPhone phone;
    phone.peerId = peerIdForAddress(props.value(kAddress).toString());
    if (props.contains(kName))
        phone.name = props.value(kName).toString();
    phone.serviceUuids = advertised;
    Q_EMIT discovered(phone);
}

// Prefers a cached device object with the peer's address. Failing that, it builds the path
// bluetoothd would use: AA:BB:CC:DD:EE:FF below /org/bluez/hci0 becomes
// /org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF. It throws for an unknown peer or a missing adapter, so
// its callers fail before they send anything.
QString BluezCentral::devicePath(const QString &peerId) const
{
    const QString address = addressForPeerId(peerId);
    if (address.isEmpty())
        throw PlatformError(QStringLiteral("org.bluez.Error.InvalidArguments"), QStringLiteral("Unknown peer ") + peerId);
    const QString adapterPath = m_session->adapterPath();
    if (adapterPath.isEmpty())
        throw PlatformError(QStringLiteral("org.bluez.Error.NotReady"), QStringLiteral("No Bluetooth adapter"));
    for (const QString &path : m_session->objectsBelow(adapterPath, kDeviceInterface)) {
        if (m_session->properties(path, kDeviceInterface).value(kAddress).toString().compare(address, Qt::CaseInsensitive)
            == 0)
            return path;
    }
    return adapterPath + QStringLiteral("/dev_") + QString(address).replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The path sits in m_connecting while the call is pending, so that the destructor can cancel the
// attempt, and moves to m_linked only on success.
QCoro::Task<> BluezCentral::connectToPeer(QString peerId)
{
    const LifetimeGuard alive = m_lifetime.guard();
    const QString path = devicePath(peerId);
    OrgBluezDevice1Interface device(kService, path, m_session->connection());
    m_connecting.insert(path);
    // bluetoothd answers once the link is up, before the services are known.
    const QDBusPendingReply<> reply = co_await device.Connect();
    // Done before the error check, so a failed attempt leaves the set as well.
    if (alive)
        m_connecting.remove(path);
    if (reply.isError())
        raise(reply.error());
    if (alive)
        m_linked.insert(path);
}

QCoro::Task<QList<RemoteService>> BluezCentral::discoverServices(QString peerId)
{
    const LifetimeGuard alive = m_lifetime.guard();
    const QString path = devicePath(peerId);
    BluezSession *session = m_session;
    // bluetoothd keeps the objects of an earlier connection and signals
    // nothing new for them: wait for ServicesResolved, then read the cache.
    while (true) {
        // Checked in every round, since the link may go down during the wait and ServicesResolved
        // would then never come.
        if (!m_linked.contains(path))
            notConnected();
        const QVariantMap device = session->properties(path, kDeviceInterface);
        // A false Connected here may just be a cache that lags behind the Connect() reply, so it
        // means waiting on, not failure; m_linked decides whether the link is lost.
        if (device.value(kConnected).toBool() && device.value(QStringLiteral("ServicesResolved")).toBool())
            break;
        co_await session->nextChange();
        if (!alive)
            co_return {};
    }

    QList<RemoteService> services;
    const QStringList characteristics = session->objectsBelow(path, kGattCharacteristicInterface);
    for (const QString &servicePath : session->objectsBelow(path, kGattServiceInterface)) {
        const QVariantMap props = session->properties(servicePath, kGattServiceInterface);
        if (qdbus_cast<QDBusObjectPath>(props.value(QStringLiteral("Device"))).path() != path)
            continue;
        RemoteService service{QUuid(props.value(QStringLiteral("UUID")).toString()), {}};
        for (const QString &characteristicPath : characteristics) {
            const QVariantMap characteristic = session->properties(characteristicPath, kGattCharacteristicInterface);
            // Characteristics are assigned by their Service property. Their object path becomes
            // the handle that read and writeWithResponse expect.
            if (qdbus_cast<QDBusObjectPath>(characteristic.value(QStringLiteral("Service"))).path() == servicePath)
                service.characteristics.append(
                    {QUuid(characteristic.value(QStringLiteral("UUID")).toString()), characteristicPath});
        }
        services.append(service);
    }
    co_return services;
}

QCoro::Task<int> BluezCentral::maximumWriteLength(QString peerId)
{
    const QString path = devicePath(peerId);
    if (!m_linked.contains(path))
        notConnected();
    for (const QString &characteristic : m_session->objectsBelow(path, kGattCharacteristicInterface)) {
        // MTU exists only while connected and is the ATT MTU, not the payload.
        const QVariant mtu = m_session->properties(characteristic, kGattCharacteristicInterface).value(QStringLiteral("MTU"));
        // Three bytes of each ATT write are header, the opcode and a two-byte handle: an MTU of 23
        // leaves 20 bytes and 247 leaves 244. The MTU belongs to the link, so the first
        // characteristic that reports one is enough.
        if (mtu.isValid())
            co_return mtu.toInt() - 3;
    }
    throw PlatformError(QStringLiteral("MtuUnknown"), QStringLiteral("The ATT MTU of the link is not known"));
}

// The hash owns one proxy for each path, made on first use. Callers use the reference only to
// issue the call, before they suspend, because adapterLost empties the hash.
OrgBluezGattCharacteristic1Interface &BluezCentral::characteristicProxy(const QString &path)
{
    auto &proxy = m_characteristics[path];
    if (!proxy)
        proxy = std::make_shared<OrgBluezGattCharacteristic1Interface>(kService, path, m_session->connection());
    return *proxy;
}

// The peer id is not needed, as the handle is a full object path that already includes the device.
QCoro::Task<> BluezCentral::writeWithResponse(QString, RemoteCharacteristic characteristic, QByteArray value)
{
    auto &proxy = characteristicProxy(characteristic.handle);
    const QDBusPendingReply<> reply =
        co_await proxy.WriteValue(value, requestWriteOptions());
    if (reply.isError())
        raise(reply.error());
}

QCoro::Task<QByteArray> BluezCentral::read(QString, RemoteCharacteristic characteristic)
{
    auto &proxy = characteristicProxy(characteristic.handle);
    // bluetoothd reads a long value in pieces itself and answers with all of it.
    const QDBusPendingReply<QByteArray> reply = co_await proxy.ReadValue({});
    if (reply.isError())
        raise(reply.error());
    co_return reply.value();
}

QCoro::Task<> BluezCentral::disconnectPeer(QString peerId)
{
    const QString path = devicePath(peerId);
    // Removed before the call, so a discoverServices waiting on this peer throws instead of
    // waiting for a link that is being closed.
    m_linked.remove(path);
    OrgBluezDevice1Interface device(kService, path, m_session->connection());
    const QDBusPendingReply<> reply = co_await device.Disconnect();
    if (reply.isError() && !isError(reply.error(), "org.bluez.Error.NotConnected"))
        raise(reply.error());
}

} // namespace corvane::bluez
