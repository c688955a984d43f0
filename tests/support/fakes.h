#pragma once

#include "desktop/file_opener.h"
#include "platform/ble.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/folder_picker.h"
#include "platform/network_info.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QVariant>

#include <functional>
#include <optional>

namespace corvane::testing {

// A clock that stands still until told otherwise.
class FakeClock final : public Clock
{
public:
    QDateTime localNow() const override { return now; }
    qint64 millisecondsSinceEpoch() const override { return now.toMSecsSinceEpoch(); }
    qint64 microsecondsSinceEpoch() const override { return now.toMSecsSinceEpoch() * 1000 + ++m_micros % 1000; }

    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(9, 5));

private:
    mutable qint64 m_micros = 0;
};

// Records what would have been opened.
class FakeFileOpener final : public FileOpener
{
public:
    void open(const QString &path) override { opened.append(path); }
    void showInFolder(const QString &path) override { shown.append(path); }

    QStringList opened;
    QStringList shown;
};

class FakeEnvironment final : public Environment
{
public:
    std::optional<QString> variable(const QString &name) const override;
    QString currentDirectory() const override { return workingDirectory; }
    QString temporaryDirectory() const override { return temporary; }
    QString executablePath() const override { return executable; }

    QMap<QString, QString> variables;
    QString workingDirectory;
    QString temporary;
    QString executable = QStringLiteral("/opt/corvane/bin/quintrel");
};

// Preferences in memory; writes can be held back until released, or made to fail.
class MemoryPreferencesStore final : public QObject, public PreferencesStore
{
    Q_OBJECT
public:
    QCoro::Task<> open() override;
    std::optional<QString> text(QString key) const override;
    std::optional<bool> boolean(QString key) const override;
    QCoro::Task<> setText(QString key, QString value) override;
    QCoro::Task<> setBoolean(QString key, bool value) override;
    std::optional<QString> setAsideFile() const override { return std::nullopt; }

    // Lets held writes finish.
    void releaseWrites();

    QHash<QString, QVariant> values;
    int writes = 0;
    bool failWrites = false;
    bool failOpen = false;
    bool holdWrites = false;

Q_SIGNALS:
    void writesReleased();

private:
    QCoro::Task<> waitIfHeld();
};

class FakeProcessRunner final : public ProcessRunner
{
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;

    struct Call
    {
        QString program;
        QStringList arguments;
    };
    QList<Call> calls;
    ProcessResult result;
    bool failToStart = false;
};

class FakeNetworkInfo final : public NetworkInfo
{
public:
    QList<InterfaceAddresses> ipv4Interfaces() const override;
    QCoro::Task<std::optional<QString>> currentWifiName() override;

    QList<InterfaceAddresses> interfaces;
    std::optional<QString> wifiName;
    bool failWifi = false;
    bool failInterfaces = false;
    int wifiQueries = 0;
};

class FakeFolderPicker final : public FolderPicker
{
public:
    QCoro::Task<std::optional<QString>> pickFolder(std::optional<QString> initialDirectory) override;
    QCoro::Task<QStringList> pickFiles(QString initialDirectory) override;

    std::optional<QString> answer;
    QStringList filesAnswer;
    std::optional<QString> lastInitialDirectory;
    bool fail = false;
};

// A peripheral role in memory: records every call; requests are raised by the
// test with request(); answers are recorded by id.
class FakeBlePeripheral final : public BlePeripheral
{
    Q_OBJECT
public:
    AdapterState state() const override { return m_state; }
    void setState(AdapterState state);

    QCoro::Task<> removeAllServices() override;
    QCoro::Task<> addService(GattServiceDefinition service) override;
    QCoro::Task<> startAdvertising(QString localName, QList<QUuid> serviceUuids) override;
    QCoro::Task<> stopAdvertising() override;
    QCoro::Task<> respondToRead(quint64 requestId, QByteArray value) override;
    QCoro::Task<> respondToWrite(quint64 requestId) override;

    // The phone that reads and writes unless a test names another.
    static constexpr auto kPhone = "00000000-0000-0000-0000-a1b2c3d4e5f6";

    // Raises a write request and returns its id.
    quint64 write(const QByteArray &value, const QUuid &characteristic, const QString &peerId = QLatin1String(kPhone));
    quint64 read(const QUuid &characteristic, int offset = 0);
    // The link to peerId goes down.
    void dropLink(const QString &peerId = QLatin1String(kPhone));
    // peerId wrote too far ahead: the stack refuses its writes from now on.
    void refuseWrites(const QString &peerId = QLatin1String(kPhone));

    // Lets a held call go on.
    void release();

    QStringList calls; // "removeAllServices", "addService", "startAdvertising:<name>", "stopAdvertising"
    QList<GattServiceDefinition> services;
    QHash<quint64, QByteArray> readAnswers;
    QList<quint64> writeAnswers;
    std::optional<QString> failNext; // raises PlatformError(code) on the next service call
    QString holdCall; // a call of this name waits for release()

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> enter(QString call);
    void maybeFail();
    AdapterState m_state = AdapterState::Unknown;
    quint64 m_nextId = 1;
};

// A central role in memory: records every call; a phone's GATT answers are set
// by the test. "connect", "write" or "read" in holdCall waits for release().
class FakeBleCentral final : public BleCentral
{
    Q_OBJECT
public:
    FakeBleCentral();
    AdapterState state() const override { return m_state; }
    void setState(AdapterState state);

    QCoro::Task<> startDiscovery(QList<QUuid> serviceUuids) override;
    QCoro::Task<> stopDiscovery() override;
    QCoro::Task<> connectToPeer(QString peerId) override;
    QCoro::Task<QList<RemoteService>> discoverServices(QString peerId) override;
    QCoro::Task<int> maximumWriteLength(QString peerId) override;
    QCoro::Task<> writeWithResponse(QString peerId, RemoteCharacteristic characteristic, QByteArray value) override;
    QCoro::Task<QByteArray> read(QString peerId, RemoteCharacteristic characteristic) override;
    QCoro::Task<> disconnectPeer(QString peerId) override;

    // Lets a held call go on.
    void release();

    QStringList calls; // "startDiscovery", "stopDiscovery", "connect:<peer>", "discoverServices:<peer>", "disconnect:<peer>"
    QList<QByteArray> written; // the values of acknowledged writes, in order
    QList<RemoteService> services; // what service discovery finds: the transfer service by default
    std::optional<int> writeLength = 133; // none: the query fails
    QByteArray readValue;
    int failWrites = 0; // the next writes that fail with a platform error
    std::optional<QString> failNext; // "startDiscovery", "stopDiscovery", "connect", "read" or "disconnect" fails once
    QString holdCall;
    std::function<void(const QByteArray &)> onWrite; // after each acknowledged write

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> enter(QString call);
    AdapterState m_state = AdapterState::Unknown;
};

} // namespace corvane::testing
