/*
 * Objects that a BluezPeripheral exports on D-Bus for bluetoothd to call: the application root,
 * the characteristics and the advertisement. Their public slots and properties are reached through
 * generated adaptors, and each object holds a plain pointer to its owner, which must outlive it.
 */
#pragma once

#include "platform/bluez/dbus_types.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QUuid>

namespace corvane::bluez {

class BluezPeripheral;

// Root of the GATT application that bluetoothd reads with GetManagedObjects.
class LocalApplication final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalApplication)
public:
    explicit LocalApplication(BluezPeripheral *owner);

public Q_SLOTS:
    // The type is spelled out with its namespaces because moc records it as text.
    corvane::bluez::ManagedObjects GetManagedObjects();

private:
    BluezPeripheral *m_owner;
};

// One published characteristic; bluetoothd calls ReadValue / WriteValue here.
class LocalCharacteristic final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalCharacteristic)
public:
    // The path must be the one the object is registered under; the peripheral also uses it to tell
    // long reads apart.
    LocalCharacteristic(BluezPeripheral *owner, QString path, QUuid uuid);

    const QString &path() const { return m_path; }
    const QUuid &uuid() const { return m_uuid; }

public Q_SLOTS:
    QByteArray ReadValue(const QVariantMap &options);
    void WriteValue(const QByteArray &value, const QVariantMap &options);

private:
    BluezPeripheral *m_owner;
    QString m_path;
    QUuid m_uuid;
};

// The advertisement object; bluetoothd reads it once with Properties.GetAll.
class LocalAdvertisement final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalAdvertisement)
    Q_PROPERTY(QString Type READ type)
    Q_PROPERTY(QStringList ServiceUUIDs READ serviceUuids)
    Q_PROPERTY(QString LocalName READ localName)
    Q_PROPERTY(bool Discoverable READ discoverable)
public:
    explicit LocalAdvertisement(BluezPeripheral *owner);

    QString type() const { return QStringLiteral("peripheral"); }
    QStringList serviceUuids() const { return m_serviceUuids; }
    QString localName() const { return m_localName; }
    bool discoverable() const { return true; }

    // Takes effect only at the next registration, so call it while the advertisement is not
    // registered.
    void setContent(QString localName, QStringList serviceUuids);

public Q_SLOTS:
    // Called by bluetoothd when it has dropped the advertisement by itself; no unregistering is
    // needed afterwards.
    void Release();

private:
    BluezPeripheral *m_owner;
    QString m_localName;
    QStringList m_serviceUuids;
};

} // namespace corvane::bluez
