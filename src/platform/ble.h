#pragma once

#include "platform/discovered_phone.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

namespace corvane {

// The Bluetooth stack's state of one role, in the order of the five values.
enum class AdapterState { Unknown, Unsupported, Unauthorized, PoweredOff, PoweredOn };

// "unknown", "unsupported", "unauthorized", "poweredOff", "poweredOn".
QString adapterStateName(AdapterState state);

enum class CharacteristicProperty { Read = 0x1, Write = 0x2, WriteWithoutResponse = 0x4 };
Q_DECLARE_FLAGS(CharacteristicProperties, CharacteristicProperty)
Q_DECLARE_OPERATORS_FOR_FLAGS(CharacteristicProperties)

enum class AttributePermission { Readable = 0x1, Writable = 0x2 };
Q_DECLARE_FLAGS(AttributePermissions, AttributePermission)
Q_DECLARE_OPERATORS_FOR_FLAGS(AttributePermissions)

// A characteristic this application publishes; it never has a stored value:
// every read and write reaches the application as a request.
struct GattCharacteristicDefinition
{
    QUuid uuid;
    CharacteristicProperties properties;
    AttributePermissions permissions;
    QList<QUuid> descriptors;
};

struct GattServiceDefinition
{
    QUuid uuid;
    bool primary = true;
    QList<QUuid> includedServices;
    QList<GattCharacteristicDefinition> characteristics;
};

// A read or write of one of our characteristics by a connected central.
// Answer it through the peripheral with the same id.
struct GattRequest
{
    quint64 id = 0;
    QString peerId;
    QUuid characteristic;
    int offset = 0;
    QByteArray value; // written bytes; empty for reads
};

// The BLE peripheral role (receiving). Every operation may raise PlatformError.
class BlePeripheral : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BlePeripheral() override = default;

    virtual AdapterState state() const = 0;

    virtual QCoro::Task<> removeAllServices() = 0;
    virtual QCoro::Task<> addService(GattServiceDefinition service) = 0;
    virtual QCoro::Task<> startAdvertising(QString localName, QList<QUuid> serviceUuids) = 0;
    virtual QCoro::Task<> stopAdvertising() = 0;

    // Answers a read with the whole value; the stack serves later pieces of a
    // long read from it.
    virtual QCoro::Task<> respondToRead(quint64 requestId, QByteArray value) = 0;
    // Answers a write with success and no value. Write requests are handed over
    // one at a time: the next arrives only after this answer. The writes
    // waiting meanwhile are bounded (GattWriteQueue).
    virtual QCoro::Task<> respondToWrite(quint64 requestId) = 0;

Q_SIGNALS:
    void stateChanged(corvane::AdapterState state);
    void readRequested(const corvane::GattRequest &request);
    void writeRequested(const corvane::GattRequest &request);
    // The link to a central that wrote or read here went down (it
    // disconnected, or it is gone with the adapter). Raised after every write
    // of that central that arrived before has been handed over.
    void linkDropped(const QString &peerId);
    // A central wrote far faster than its writes were handled: its writes
    // still waiting were dropped, and the stack refuses its writes until its
    // link drops. A write of it in flight is still answered.
    void writesRefused(const QString &peerId);
};

struct RemoteCharacteristic
{
    QUuid uuid;
    QString handle; // opaque to the application (the backend's object path)
};

struct RemoteService
{
    QUuid uuid;
    QList<RemoteCharacteristic> characteristics;
};

// The BLE central role (sending). Every operation may raise PlatformError.
class BleCentral : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BleCentral() override = default;

    virtual AdapterState state() const = 0;

    virtual QCoro::Task<> startDiscovery(QList<QUuid> serviceUuids) = 0;
    virtual QCoro::Task<> stopDiscovery() = 0;
    virtual QCoro::Task<> connectToPeer(QString peerId) = 0;
    virtual QCoro::Task<QList<RemoteService>> discoverServices(QString peerId) = 0;
    // Longest value one write with response carries (ATT MTU - 3).
    virtual QCoro::Task<int> maximumWriteLength(QString peerId) = 0;
    virtual QCoro::Task<> writeWithResponse(QString peerId, RemoteCharacteristic characteristic, QByteArray value) = 0;
    virtual QCoro::Task<QByteArray> read(QString peerId, RemoteCharacteristic characteristic) = 0;
    virtual QCoro::Task<> disconnectPeer(QString peerId) = 0;

Q_SIGNALS:
    void stateChanged(corvane::AdapterState state);
    void discovered(const corvane::DiscoveredPhone &phone);
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::GattRequest)
Q_DECLARE_METATYPE(corvane::DiscoveredPhone)
