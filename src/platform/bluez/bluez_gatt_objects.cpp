/*
 * Forwards the D-Bus calls of bluetoothd to the owning BluezPeripheral, which holds the state and
 * sends the answers. A read or write is passed on together with its message, so the reply can be
 * sent later, once the application has responded.
 */
#include "platform/bluez/bluez_gatt_objects.h"

#include "platform/bluez/bluez_peripheral.h"

namespace corvane::bluez {

LocalApplication::LocalApplication(BluezPeripheral *owner)
    : m_owner(owner)
{
}

ManagedObjects LocalApplication::GetManagedObjects()
{
    return m_owner->managedObjects();
}

LocalCharacteristic::LocalCharacteristic(BluezPeripheral *owner, QString path, QUuid uuid)
    : m_owner(owner)
    , m_path(std::move(path))
    , m_uuid(uuid)
{
}

// With a delayed reply Qt does not send the return value, so the empty array never reaches
// bluetoothd; the real answer goes out from BluezPeripheral::servePiece.
QByteArray LocalCharacteristic::ReadValue(const QVariantMap &options)
{
    setDelayedReply(true);
    m_owner->handleRead(this, message(), options);
    return {};
}

void LocalCharacteristic::WriteValue(const QByteArray &value, const QVariantMap &options)
{
    // bluetoothd sends writes to a write-without-response characteristic
    // without expecting a reply; answer only the others.
    if (message().isReplyRequired())
        setDelayedReply(true);
    m_owner->handleWrite(this, message(), value, options);
}

LocalAdvertisement::LocalAdvertisement(BluezPeripheral *owner)
    : m_owner(owner)
{
}

void LocalAdvertisement::setContent(QString localName, QStringList serviceUuids)
{
    m_localName = std::move(localName);
    m_serviceUuids = std::move(serviceUuids);
}

void LocalAdvertisement::Release()
{
    m_owner->advertisementReleased();
}

} // namespace corvane::bluez
