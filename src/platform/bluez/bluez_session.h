#pragma once

#include "platform/async.h"
#include "platform/ble.h"
#include "platform/bluez/dbus_types.h"
#include "platform/lifetime.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class QDBusServiceWatcher;
class OrgFreedesktopDBusObjectManagerInterface;

namespace corvane::bluez {

// The connection to the system bus that every role of this process shares, so
// the roles of one process use one adapter. Follows DBUS_SYSTEM_BUS_ADDRESS.
QDBusConnection systemBus();

// Raises the error of a failed D-Bus reply as PlatformError(name, message).
[[noreturn]] void raise(const QDBusError &error);

// "00000000-0000-0000-0000-aabbccddeeff" for "AA:BB:CC:DD:EE:FF".
QString peerIdForAddress(const QString &address);
// The address in a peer id, "AA:BB:CC:DD:EE:FF"; empty when it holds none.
QString addressForPeerId(const QString &peerId);

// One role's view of bluetoothd: the cached object tree, the adapter it uses
// and that adapter's state. Follows bluetoothd restarts (NameOwnerChanged)
// and adapters coming and going.
class BluezSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluezSession)
public:
    enum class Role { Central, Peripheral };

    explicit BluezSession(Role role, QObject *parent = nullptr);
    ~BluezSession() override;

    AdapterState state() const { return m_state; }
    QDBusConnection connection() const { return m_connection; }
    // The adapter in use, or empty.
    QString adapterPath() const { return m_adapterPath; }

    bool hasInterface(const QString &path, QLatin1StringView interface) const;
    QVariantMap properties(const QString &path, QLatin1StringView interface) const;
    // Paths of cached objects below prefix that carry interface, in order.
    QStringList objectsBelow(const QString &prefix, QLatin1StringView interface) const;

    // co_await it to resume at the next change of the cache or the state;
    // raises PlatformError when the session goes away meanwhile.
    SingleWaiter::Awaiter nextChange() { return m_change.wait(); }

Q_SIGNALS:
    void stateChanged(corvane::AdapterState state);
    // An adapter was taken into use (at start, after a restart of bluetoothd or
    // a hot-plug): registrations must be made again.
    void adapterReady(const QString &adapterPath);
    // The adapter in use vanished with every registration made on it.
    void adapterLost();
    void interfacesAdded(const QString &path, const corvane::bluez::InterfaceMap &interfaces);
    void interfacesRemoved(const QString &path, const QStringList &interfaces);
    void propertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);
    void onOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    QCoro::Task<> resync();
    void dropAll(AdapterState state);
    void chooseAdapter();
    void updateState();
    void setState(AdapterState state);

    Role m_role;
    QDBusConnection m_connection;
    std::unique_ptr<OrgFreedesktopDBusObjectManagerInterface> m_objectManager;
    QDBusServiceWatcher *m_watcher = nullptr;
    ManagedObjects m_objects;
    QString m_adapterPath;
    AdapterState m_state = AdapterState::Unknown;
    AdapterState m_busState = AdapterState::Unknown; // Unsupported/Unauthorized from the bus, else Unknown
    quint64 m_generation = 0;
    bool m_synced = false;
    SingleWaiter m_change;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane::bluez
