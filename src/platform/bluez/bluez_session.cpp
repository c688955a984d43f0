/*
 * Keeps a cached copy of bluetoothd's object tree and derives from it the adapter in use and that
 * adapter's state. The constructor subscribes to the D-Bus signals, then resync() reads the whole
 * tree; from there the signal handlers patch m_objects. After a patch, chooseAdapter() runs where
 * the adapter may have changed and updateState() recomputes the state. Signals to the roles go out
 * after the cache has changed, and m_change is woken last, so resumed code finds cache, adapter
 * and state already in agreement.
 */
#include "platform/bluez/bluez_session.h"

#include "platform/bluez/bluez_names.h"
#include "platform/errors.h"

#include "objectmanager_interface.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QRegularExpression>

#include <QCoro/QCoroDBusPendingReply>

#include <algorithm>

namespace corvane::bluez {

namespace {

// Without the variable libdbus uses this socket too.
constexpr auto kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

AdapterState stateForBusError(const QString &name)
{
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return AdapterState::Unauthorized;
    // ServiceUnknown, NameHasNoOwner, NoReply, TimedOut, Spawn.*, systemd
    // activation failures and everything else: no usable bluetoothd.
    return AdapterState::Unsupported;
}

// Sorts adapters by number, so hci2 comes before hci10, which plain string order would reverse. A
// path of another form gets 1 << 30 and goes to the end.
int adapterIndex(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/org/bluez/hci(\\d+)$"));
    const auto match = pattern.match(path);
    return match.hasMatch() ? match.captured(1).toInt() : 1 << 30;
}

} // namespace

QDBusConnection systemBus()
{
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS", QString::fromLatin1(kDefaultSystemBus));
    // The address is part of the name, so a changed variable yields a separate connection instead
    // of the one opened for the old address.
    const QString name = QStringLiteral("corvane-bluez ") + address;
    {
        // The inner scope drops this handle before the name is disconnected below.
        QDBusConnection existing(name);
        if (existing.isConnected())
            return existing;
    }
    // A connection whose bus went away stays registered under its name.
    QDBusConnection::disconnectFromBus(name);
    // Qt hands back an existing connection for a name already registered, so the dead one had to
    // be removed first. The result may be unconnected; callers check isConnected().
    return QDBusConnection::connectToBus(address, name);
}

void raise(const QDBusError &error)
{
    throw PlatformError(error.name(), error.message());
}

QString peerIdForAddress(const QString &address)
{
    QString hex = address;
    hex.remove(QLatin1Char(':'));
    // Pads or cuts to exactly 12 digits, the length addressForPeerId() matches: "1:2" becomes
    // "12", then "000000000012".
    hex = hex.toLower().rightJustified(12, QLatin1Char('0')).right(12);
    return QStringLiteral("00000000-0000-0000-0000-") + hex;
}

QString addressForPeerId(const QString &peerId)
{
    static const QRegularExpression pattern(QStringLiteral("^00000000-0000-0000-0000-([0-9a-fA-F]{12})$"));
    const auto match = pattern.match(peerId);
    if (!match.hasMatch())
        return {};
    // Peer ids carry lower case, the address form upper case. The match guarantees 12 digits, so
    // the loop below yields six pairs.
    const QString hex = match.captured(1).toUpper();
    QStringList parts;
    for (int i = 0; i < 12; i += 2)
        parts.append(hex.mid(i, 2));
    return parts.join(QLatin1Char(':'));
}

BluezSession::BluezSession(Role role, QObject *parent)
    : QObject(parent)
    , m_role(role)
    , m_connection(systemBus())
    , m_change(PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("The Bluetooth role was closed")))
{
    // Must precede the first reply or signal that carries these containers, or QtDBus cannot
    // unpack them.
    registerDBusTypes();
    // Without a bus nothing is subscribed and resync() never runs, so the session stays
    // Unsupported. stateChanged fires here before anyone can connect to it; an owner has to read
    // state() after construction.
    if (!m_connection.isConnected()) {
        m_busState = AdapterState::Unsupported;
        updateState();
        return;
    }

    // Subscribe before the first GetManagedObjects so that nothing is missed.
    m_watcher = new QDBusServiceWatcher(kService, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &BluezSession::onOwnerChanged);
    m_objectManager = std::make_unique<OrgFreedesktopDBusObjectManagerInterface>(kService, QStringLiteral("/"), m_connection);
    // Subscribed on the connection, not through the proxy: the proxy's relay
    // of these signals lost some of them in our runs.
    m_connection.connect(kService, QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("InterfacesAdded"), this,
                         SLOT(onInterfacesAdded(QDBusMessage)));
    m_connection.connect(kService, QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("InterfacesRemoved"),
                         this, SLOT(onInterfacesRemoved(QDBusMessage)));
    // The empty path matches every object of the service, since each object sends this signal from
    // its own path.
    m_connection.connect(kService, QString(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QDBusMessage)));
    // Nobody awaits this task; it outlives the constructor and checks m_lifetime each time it
    // resumes.
    resync();
}

BluezSession::~BluezSession() = default;

bool BluezSession::hasInterface(const QString &path, QLatin1StringView interface) const
{
    const auto it = m_objects.constFind(QDBusObjectPath(path));
    return it != m_objects.constEnd() && it->contains(interface);
}

QVariantMap BluezSession::properties(const QString &path, QLatin1StringView interface) const
{
    const auto it = m_objects.constFind(QDBusObjectPath(path));
    if (it == m_objects.constEnd())
        return {};
    // A missing interface also gives an empty map, so callers that must tell "absent" from "no
    // properties" use hasInterface().
    return it->value(interface);
}

QStringList BluezSession::objectsBelow(const QString &prefix, QLatin1StringView interface) const
{
    QStringList result;
    // The slash keeps a prefix ending in hci1 from matching hci10, and leaves out the prefix
    // object itself.
    const QString start = prefix + QLatin1Char('/');
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
        if (it.key().path().startsWith(start) && it->contains(interface))
            result.append(it.key().path());
    }
    return result;
}

QCoro::Task<> BluezSession::resync()
{
    // Each run takes a new number. If bluetoothd restarts while run 1 waits, run 2 raises
    // m_generation to 2 and run 1 returns without touching the cache.
    const quint64 generation = ++m_generation;
    const LifetimeGuard alive = m_lifetime.guard();

    // Ask the bus first: a call to the name itself could start bluetoothd by activation.
    const QDBusPendingReply<bool> ownedCall =
        m_connection.interface()->asyncCall(QStringLiteral("NameHasOwner"), QString(kService));
    const QDBusPendingReply<bool> owned = co_await ownedCall;
    // alive is tested first because m_generation is itself a member and may be gone.
    if (!alive || generation != m_generation)
        co_return;
    if (owned.isError() || !owned.value()) {
        dropAll(owned.isError() ? stateForBusError(owned.error().name()) : AdapterState::Unsupported);
        co_return;
    }

    const QDBusPendingReply<ManagedObjects> reply = co_await m_objectManager->GetManagedObjects();
    if (!alive || generation != m_generation)
        co_return;
    if (reply.isError()) {
        dropAll(stateForBusError(reply.error().name()));
        co_return;
    }
    // Unknown means the bus raises no objection, which lets updateState() judge by the adapter. It
    // and m_synced must be set before that call.
    m_busState = AdapterState::Unknown;
    m_synced = true;
    m_objects = reply.value();
    chooseAdapter();
    updateState();
    m_change.wake();
}

void BluezSession::dropAll(AdapterState state)
{
    // Remembered before clearing, so adapterLost is emitted only if an adapter was in use. Its
    // receivers already see an empty adapterPath(), but still the old state().
    const bool hadAdapter = !m_adapterPath.isEmpty();
    m_objects.clear();
    m_adapterPath.clear();
    m_busState = state;
    if (hadAdapter)
        Q_EMIT adapterLost();
    updateState();
    m_change.wake();
}

void BluezSession::chooseAdapter()
{
    // The current adapter is kept while the cache still lists it, so plugging in a lower-numbered
    // one causes no switch.
    if (!m_adapterPath.isEmpty() && hasInterface(m_adapterPath, kAdapterInterface))
        return;
    const bool hadAdapter = !m_adapterPath.isEmpty();
    QStringList adapters;
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
        if (it->contains(kAdapterInterface))
            adapters.append(it.key().path());
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const QString &a, const QString &b) { return adapterIndex(a) < adapterIndex(b); });
    m_adapterPath = adapters.isEmpty() ? QString() : adapters.first();
    // On a switch from hci0 to hci1 the loss is announced first, so registrations on hci0 are
    // written off before new ones are made. adapterPath() already names hci1 by then.
    if (hadAdapter)
        Q_EMIT adapterLost();
    if (!m_adapterPath.isEmpty())
        Q_EMIT adapterReady(m_adapterPath);
}

void BluezSession::updateState()
{
    // A verdict from the bus outranks anything the cached tree says.
    if (m_busState != AdapterState::Unknown) {
        setState(m_busState);
        return;
    }
    if (m_adapterPath.isEmpty()) {
        // Until the tree was read the state is not yet known.
        if (m_synced)
            setState(AdapterState::Unsupported);
        return;
    }
    // Without LE the adapter has neither manager; LEAdvertisingManager1 may
    // also come a moment after the adapter itself.
    if (m_role == Role::Peripheral
        && (!hasInterface(m_adapterPath, kGattManagerInterface)
            || !hasInterface(m_adapterPath, kAdvertisingManagerInterface))) {
        // Not final: onInterfacesAdded() calls updateState() again when a manager turns up.
        setState(AdapterState::Unsupported);
        return;
    }
    // A missing Powered property reads as false and thus as PoweredOff.
    const QVariantMap adapter = properties(m_adapterPath, kAdapterInterface);
    setState(adapter.value(QStringLiteral("Powered")).toBool() ? AdapterState::PoweredOn : AdapterState::PoweredOff);
}

void BluezSession::setState(AdapterState state)
{
    // Handlers call updateState() on many unrelated changes; this keeps stateChanged to real
    // transitions.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void BluezSession::onInterfacesAdded(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const auto path = qdbus_cast<QDBusObjectPath>(arguments.at(0));
    const auto interfaces = qdbus_cast<InterfaceMap>(arguments.at(1));
    // Creates the object or merges into it: a manager added later to hci0 leaves the adapter's
    // other interfaces in place.
    auto &entry = m_objects[path];
    for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
        entry.insert(it.key(), it.value());
    if (interfaces.contains(kAdapterInterface) && m_adapterPath.isEmpty())
        chooseAdapter();
    updateState();
    Q_EMIT interfacesAdded(path.path(), interfaces);
    m_change.wake();
}

void BluezSession::onInterfacesRemoved(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const auto path = qdbus_cast<QDBusObjectPath>(arguments.at(0));
    const auto interfaces = qdbus_cast<QStringList>(arguments.at(1));
    auto it = m_objects.find(path);
    if (it == m_objects.end())
        return;
    for (const QString &interface : interfaces)
        it->remove(interface);
    // An object without interfaces is gone. The iterator is invalid after the erase and is not
    // used again.
    if (it->isEmpty())
        m_objects.erase(it);
    if (path.path() == m_adapterPath && interfaces.contains(kAdapterInterface)) {
        // Everything below the adapter went with it.
        const QString prefix = m_adapterPath + QLatin1Char('/');
        for (auto object = m_objects.begin(); object != m_objects.end();) {
            if (object.key().path().startsWith(prefix))
                object = m_objects.erase(object);
            else
                ++object;
        }
        // With its interface removed from the cache, the old adapter fails the first test there,
        // so another is picked or the path becomes empty.
        chooseAdapter();
    }
    updateState();
    Q_EMIT interfacesRemoved(path.path(), interfaces);
    m_change.wake();
}

void BluezSession::onPropertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 3)
        return;
    const QDBusObjectPath path(message.path());
    auto object = m_objects.find(path);
    // Changes to an uncached object are dropped, as they would create an entry holding only part
    // of its interfaces.
    if (object == m_objects.end())
        return;
    const QString interface = arguments.at(0).toString();
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const QStringList invalidated = qdbus_cast<QStringList>(arguments.at(2));
    auto &props = (*object)[interface];
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
        props.insert(it.key(), it.value());
    // Invalidated names come without a new value, so the old one is removed rather than served
    // stale.
    for (const QString &name : invalidated)
        props.remove(name);
    if (path.path() == m_adapterPath)
        updateState();
    Q_EMIT propertiesChanged(path.path(), interface, changed, invalidated);
    m_change.wake();
}

void BluezSession::onOwnerChanged(const QString &, const QString &oldOwner, const QString &newOwner)
{
    // A stop has only an old owner, a start only a new one. With both set, the old tree is dropped
    // before the new one is read.
    if (!oldOwner.isEmpty())
        dropAll(AdapterState::Unsupported);
    if (!newOwner.isEmpty())
        resync();
}

} // namespace corvane::bluez
