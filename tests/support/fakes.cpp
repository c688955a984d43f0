/*
 * Fakes the platform services in memory: tests set fields to choose answers, failures and holds,
 * and read other fields to see what the application did. Failures are raised as PlatformError. A
 * held call suspends on a signal that a release method emits; if the object is destroyed
 * meanwhile, the call fails without touching its members. In both Bluetooth roles enter() applies
 * the holds and injected failures, and the methods that pass through it change their recorded
 * state only afterwards.
 */
#include "fakes.h"

#include "core/bluetooth_config.h"
#include "platform/async.h"
#include "platform/errors.h"

namespace corvane::testing {

std::optional<QString> FakeEnvironment::variable(const QString &name) const
{
    // A variable set to an empty string is returned as such; only a missing one gives nullopt.
    if (!variables.contains(name))
        return std::nullopt;
    return variables.value(name);
}

QCoro::Task<> MemoryPreferencesStore::open()
{
    if (failOpen)
        throw PlatformError(QStringLiteral("preferences-open-failed"));
    // Makes this function a coroutine, so the error above reaches the caller when it awaits the
    // task and not at the call itself.
    co_return;
}

std::optional<QString> MemoryPreferencesStore::text(QString key) const
{
    if (!values.contains(key))
        return std::nullopt;
    // Texts and booleans share one map and are converted on reading, so a key stored as true reads
    // here as "true".
    return values.value(key).toString();
}

std::optional<bool> MemoryPreferencesStore::boolean(QString key) const
{
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key).toBool();
}

void MemoryPreferencesStore::releaseWrites()
{
    // Cleared before the signal, so that a further write begun by a resumed caller is not held
    // again.
    holdWrites = false;
    Q_EMIT writesReleased();
}

QCoro::Task<> MemoryPreferencesStore::waitIfHeld()
{
    if (!holdWrites)
        co_return;
    // Every write held at this point waits for the same signal, so one releaseWrites() lets them
    // all go on.
    const auto released = co_await nextSignal(this, &MemoryPreferencesStore::writesReleased);
    if (!released)
        throw PlatformError(QStringLiteral("preferences-closed"));
}

QCoro::Task<> MemoryPreferencesStore::setText(QString key, QString value)
{
    co_await waitIfHeld();
    // Read after the hold, so a test can let a write start, set failWrites and then release it
    // into the failure.
    if (failWrites)
        throw PlatformError(QStringLiteral("preferences-write-failed"));
    values.insert(key, value);
    // Counts stored values only; a write that failed leaves both the map and the counter as they
    // were.
    ++writes;
    co_return;
}

QCoro::Task<> MemoryPreferencesStore::setBoolean(QString key, bool value)
{
    co_await waitIfHeld();
    if (failWrites)
        throw PlatformError(QStringLiteral("preferences-write-failed"));
    values.insert(key, value);
    ++writes;
    co_return;
}

QCoro::Task<ProcessResult> FakeProcessRunner::run(QString program, QStringList arguments)
{
    // Recorded before the failure check, so a program that fails to start still appears in calls.
    calls.append({program, arguments});
    if (failToStart)
        throw PlatformError(QStringLiteral("process-start-failed"), QStringLiteral("No such file"), program);
    co_return result;
}

QList<InterfaceAddresses> FakeNetworkInfo::ipv4Interfaces() const
{
    // Not a coroutine, so this error is thrown straight out of the call.
    if (failInterfaces)
        throw PlatformError(QStringLiteral("interfaces-failed"));
    return interfaces;
}

QCoro::Task<std::optional<QString>> FakeNetworkInfo::currentWifiName()
{
    // Counts queries that fail as well.
    ++wifiQueries;
    if (failWifi)
        throw PlatformError(QStringLiteral("wifi-failed"));
    // A copy: co_return of a member moves out of it (QCoro 0.8).
    auto copy = wifiName;
    co_return copy;
}

QCoro::Task<std::optional<QString>> FakeFolderPicker::pickFolder(std::optional<QString> initialDirectory)
{
    lastInitialDirectory = initialDirectory;
    if (fail)
        throw PlatformError(QStringLiteral("picker-failed"));
    // A copy: co_return of a member moves out of it (QCoro 0.8).
    auto copy = answer;
    co_return copy;
}

QCoro::Task<QStringList> FakeFolderPicker::pickFiles(QString initialDirectory)
{
    // Shares this field with pickFolder(), so it holds the directory of whichever picker ran last.
    lastInitialDirectory = initialDirectory;
    auto copy = filesAnswer;
    co_return copy;
}

void FakeBlePeripheral::setState(AdapterState state)
{
    // Setting the same state twice emits once, so listeners hear of real changes only.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void FakeBlePeripheral::release()
{
    holdCall.clear();
    Q_EMIT released();
}

// Order matters here: the call is recorded, then held, then failed. A test can therefore see a
// held call in calls and still choose its failure through failNext before releasing it.
QCoro::Task<> FakeBlePeripheral::enter(QString call)
{
    calls.append(call);
    // Destroyed while held, as a role deleted with its page would be: fail
    // without touching this.
    if (!holdCall.isEmpty() && call.startsWith(holdCall)) {
        const auto released = co_await nextSignal(this, &FakeBlePeripheral::released);
        if (!released)
            throw PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("The Bluetooth role was closed"));
    }
    maybeFail();
}

void FakeBlePeripheral::maybeFail()
{
    // Taken out and cleared in one step, so exactly one call fails and the next succeeds.
    if (failNext)
        throw PlatformError(*std::exchange(failNext, std::nullopt));
}

QCoro::Task<> FakeBlePeripheral::removeAllServices()
{
    co_await enter(QStringLiteral("removeAllServices"));
    // Runs only once enter() has passed, so a held or failed call leaves the services in place.
    services.clear();
    co_return;
}

QCoro::Task<> FakeBlePeripheral::addService(GattServiceDefinition service)
{
    co_await enter(QStringLiteral("addService"));
    services.append(service);
    co_return;
}

QCoro::Task<> FakeBlePeripheral::startAdvertising(QString localName, QList<QUuid> serviceUuids)
{
    Q_UNUSED(serviceUuids)
    co_await enter(QStringLiteral("startAdvertising:") + localName);
    co_return;
}

QCoro::Task<> FakeBlePeripheral::stopAdvertising()
{
    co_await enter(QStringLiteral("stopAdvertising"));
    co_return;
}

QCoro::Task<> FakeBlePeripheral::respondToRead(quint64 requestId, QByteArray value)
{
    // Answers bypass enter(): they cannot be held or failed and do not appear in calls. They are
    // filed by request id.
    readAnswers.insert(requestId, value);
    co_return;
}

QCoro::Task<> FakeBlePeripheral::respondToWrite(quint64 requestId)
{
    // A list, so a request answered twice shows up twice.
    writeAnswers.append(requestId);
    co_return;
}

quint64 FakeBlePeripheral::write(const QByteArray &value, const QUuid &characteristic, const QString &peerId)
{
    // Reads and writes draw from one counter, so an id names a single request of either kind. The
    // signal goes out before the id is returned, so the answer may already be recorded when the
    // caller gets it.
    const quint64 id = m_nextId++;
    Q_EMIT writeRequested(GattRequest{id, peerId, characteristic, 0, value});
    return id;
}

quint64 FakeBlePeripheral::read(const QUuid &characteristic, int offset)
{
    const quint64 id = m_nextId++;
    Q_EMIT readRequested(GattRequest{id, QLatin1String(kPhone), characteristic, offset, {}});
    return id;
}

void FakeBlePeripheral::dropLink(const QString &peerId)
{
    Q_EMIT linkDropped(peerId);
}

void FakeBlePeripheral::refuseWrites(const QString &peerId)
{
    Q_EMIT writesRefused(peerId);
}

FakeBleCentral::FakeBleCentral()
{
    // One service with one characteristic, enough for a send to find its target unless a test
    // replaces the list.
    services = {RemoteService{serviceId, {RemoteCharacteristic{transferId, QStringLiteral("/phone/service0/char0")}}}};
}

void FakeBleCentral::setState(AdapterState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void FakeBleCentral::release()
{
    holdCall.clear();
    Q_EMIT released();
}

// Unlike the peripheral's, this does not record the call; callers append to calls themselves, some
// with the peer id, and pass the bare name here. A holdCall or failNext that includes an id would
// therefore never match.
QCoro::Task<> FakeBleCentral::enter(QString call)
{
    if (!holdCall.isEmpty() && call.startsWith(holdCall)) {
        const auto released = co_await nextSignal(this, &FakeBleCentral::released);
        if (!released)
            throw PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("The Bluetooth role was closed"));
    }
    // A prefix that does not match stays armed: with failNext set to "discover", a connect passes
    // and the later discoverServices fails. It is cleared before the throw, so only one call
    // fails.
    if (failNext && call.startsWith(*failNext)) {
        failNext.reset();
        throw PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("Injected failure of ") + call);
    }
}

QCoro::Task<> FakeBleCentral::startDiscovery(QList<QUuid> serviceUuids)
{
    Q_UNUSED(serviceUuids)
    calls.append(QStringLiteral("startDiscovery"));
    co_await enter(QStringLiteral("startDiscovery"));
}

QCoro::Task<> FakeBleCentral::stopDiscovery()
{
    calls.append(QStringLiteral("stopDiscovery"));
    co_await enter(QStringLiteral("stopDiscovery"));
}

QCoro::Task<> FakeBleCentral::connectToPeer(QString peerId)
{
    calls.append(QStringLiteral("connect:") + peerId);
    // A hold on "connect" does not catch disconnectPeer(), since "disconnect" does not start with
    // it.
    co_await enter(QStringLiteral("connect"));
}

QCoro::Task<QList<RemoteService>> FakeBleCentral::discoverServices(QString peerId)
{
    calls.append(QStringLiteral("discoverServices:") + peerId);
    co_await enter(QStringLiteral("discoverServices"));
    // A copy: co_return of a member moves out of it (QCoro 0.8).
    auto copy = services;
    co_return copy;
}

QCoro::Task<int> FakeBleCentral::maximumWriteLength(QString peerId)
{
    Q_UNUSED(peerId)
    if (!writeLength)
        throw PlatformError(QStringLiteral("MtuUnknown"));
    // Reached only with a length set; an empty writeLength raises MtuUnknown instead. Neither case
    // can be held.
    co_return *writeLength;
}

QCoro::Task<> FakeBleCentral::writeWithResponse(QString peerId, RemoteCharacteristic characteristic, QByteArray value)
{
    Q_UNUSED(peerId)
    Q_UNUSED(characteristic)
    co_await enter(QStringLiteral("write"));
    // Counts down: with failWrites at 2, two writes fail and the third arrives. A failure raised
    // in enter() comes earlier and uses up none of them.
    if (failWrites > 0) {
        --failWrites;
        throw PlatformError(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("Injected write failure"));
    }
    // Holds accepted values only, and is filled before onWrite runs, so the callback already finds
    // its own value there.
    written.append(value);
    if (onWrite)
        onWrite(value);
}

QCoro::Task<QByteArray> FakeBleCentral::read(QString peerId, RemoteCharacteristic characteristic)
{
    Q_UNUSED(peerId)
    Q_UNUSED(characteristic)
    co_await enter(QStringLiteral("read"));
    // A copy: co_return of a member moves out of it (QCoro 0.8).
    auto copy = readValue;
    co_return copy;
}

QCoro::Task<> FakeBleCentral::disconnectPeer(QString peerId)
{
    // Recorded first, so the attempt shows even when the disconnect is held or fails.
    calls.append(QStringLiteral("disconnect:") + peerId);
    co_await enter(QStringLiteral("disconnect"));
}

} // namespace corvane::testing
