/*
 * Checks how the current Wi-Fi name is read from NetworkManager over D-Bus and how it reaches the
 * application's state. A private dbus-daemon is started once and made the system bus through the
 * environment, which has to happen before anything in the process asks for that bus. A test then
 * runs a mock NetworkManager on it as a child process and fills it by method calls that name its
 * objects by path. The application asks once at startup and once more on request, and the second
 * answer is compared. The mock is stopped after each row, so no network carries over.
 */
#include "app_fixture.h"

#include "app/application.h"
#include "platform/errors.h"
#include "platform/system_network_info.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <list>

using namespace corvane;
using namespace corvane::testing;

// Lets optional names be columns of a test table, where "no name" has to stay distinct from an
// empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Answers "previous" once, then asks the system.
class PreviousThenSystem final : public NetworkInfo
{
public:
    QList<InterfaceAddresses> ipv4Interfaces() const override { return m_system.ipv4Interfaces(); }
    QCoro::Task<std::optional<QString>> currentWifiName() override
    {
        // exchange() returns the old value and leaves false behind, so only the first call answers
        // "previous". A row that expects no name thereby proves that the refresh removed an
        // earlier one, not merely that none was ever set.
        if (std::exchange(m_first, false))
            co_return QStringLiteral("previous");
        co_return co_await m_system.currentWifiName();
    }

private:
    SystemNetworkInfo m_system;
    bool m_first = true;
};

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Python's own interpreter: the one on PATH may lack the Debian modules.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Makes a blocking call to the mock and returns its first result as text, which for the Add
// methods used below is the path of the new object. A reply without arguments gives an empty
// string. An error reply ends the whole process, since the setup cannot go on without the object.
QString call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kNetworkManager, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qFatal("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

void addProperty(const QString &path, const QString &interface, const QString &name, const QVariant &value)
{
    // The QDBusVariant wrapper sends the value as a D-Bus variant. Without it the bare string or
    // object path would go out as an argument of another type.
    call(path, kMockInterface, QStringLiteral("AddProperty"), {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

} // namespace

// The Wi-Fi name from NetworkManager, served by python-dbusmock's template on
// a private bus that stands in for the system bus.
class WifiNameTest final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_busDirectory;
    QProcess m_bus;
    // Null while no mock runs, as in the row without NetworkManager; stopNetworkManager() then has
    // nothing to do.
    std::unique_ptr<QProcess> m_mock;

    // Starts NetworkManager's mock; with a ssid, a connected Wi-Fi device on it.
    void startNetworkManager(const std::optional<QString> &ssid, bool primaryIsWifi, bool withPrimaryProperty)
    {
        m_mock = std::make_unique<QProcess>();
        m_mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The mock inherits this process's environment, so its --system option leads it to the
        // private bus as well.
        m_mock->start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                QStringLiteral("networkmanager"), QStringLiteral("--system")});
        // The calls below need the name on the bus, and it appears only once the interpreter and
        // its template have loaded.
        QVERIFY(waitFor([] { return QDBusConnection::systemBus().interface()->isServiceRegistered(kNetworkManager).value(); }, 20000));
        const QString manager = QStringLiteral("/org/freedesktop/NetworkManager");
        // The path "/" stands for no connection, and it stays so when no ssid is given.
        QString active = QStringLiteral("/");
        if (ssid) {
            const QString device = call(manager, kMockInterface, QStringLiteral("AddWiFiDevice"),
                                        {QStringLiteral("wlan0"), QStringLiteral("wlan0"), 100});
            // Qt picks the D-Bus type from the C++ type: the u suffix gives unsigned 32-bit
            // integers and uchar a byte. Changing a literal's type changes the call's signature.
            const QString accessPoint = call(manager, kMockInterface, QStringLiteral("AddAccessPoint"),
                                             {device, QStringLiteral("ap0"), *ssid, QStringLiteral("00:11:22:33:44:55"), 2u, 2437u,
                                              5400u, QVariant::fromValue(uchar(80)), 0u});
            const QString connection = call(manager, kMockInterface, QStringLiteral("AddWiFiConnection"),
                                            {device, QStringLiteral("conn0"), *ssid, QString()});
            active = call(manager, kMockInterface, QStringLiteral("AddActiveConnection"),
                          {QStringList{device}, connection, accessPoint, QStringLiteral("0"), 2u});
            addProperty(device, kNetworkManager + QStringLiteral(".Device.Wireless"), QStringLiteral("ActiveAccessPoint"),
                        QVariant::fromValue(QDBusObjectPath(accessPoint)));
        }
        // With primaryIsWifi false the property exists but holds "/", even though a Wi-Fi
        // connection is active. With withPrimaryProperty false it is left out altogether, so that
        // reading it fails.
        if (withPrimaryProperty)
            addProperty(manager, kNetworkManager, QStringLiteral("PrimaryConnection"),
                        QVariant::fromValue(QDBusObjectPath(primaryIsWifi ? active : QStringLiteral("/"))));
    }

    void stopNetworkManager()
    {
        if (!m_mock)
            return;
        m_mock->terminate();
        m_mock->waitForFinished(10000);
        m_mock.reset();
        // The process may be gone before the bus has dropped its name. Without this wait the next
        // start could find the old registration, stop waiting at once and call a service that has
        // left.
        waitFor([] { return !QDBusConnection::systemBus().interface()->isServiceRegistered(kNetworkManager).value(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // --nofork keeps the daemon a direct child that terminate() can reach, and
        // --print-address=1 writes its address to standard output, where the lines below read it.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                     QStringLiteral("--address=unix:path=") + m_busDirectory.filePath(QStringLiteral("bus"))});
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before the first use of the system bus, which Qt connects once.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }

    void cleanup() { stopNetworkManager(); }

    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished(10000);
    }

    void nameOfTheCurrentNetwork_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<std::optional<QString>>("ssid");
        QTest::addColumn<bool>("primaryIsWifi");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        QTest::newRow("name of the primary connection") << true << text("Home Net") << true << text("Home Net");
        QTest::newRow("active but not primary") << true << text("카페 5G") << false << text("카페 5G");
        // The quotes around the name are removed, while the next two rows show names that count as
        // none at all.
        QTest::newRow("quoted name") << true << text("\"Cafe\"") << true << text("Cafe");
        QTest::newRow("unknown ssid") << true << text("<unknown ssid>") << true << std::optional<QString>();
        QTest::newRow("blanks") << true << text("   ") << true << std::optional<QString>();
        QTest::newRow("nothing active") << true << std::optional<QString>() << false << std::optional<QString>();
        QTest::newRow("no NetworkManager") << false << std::optional<QString>() << false << std::optional<QString>();
    }
    void nameOfTheCurrentNetwork()
    {
        QFETCH(bool, running);
        QFETCH(std::optional<QString>, ssid);
        QFETCH(bool, primaryIsWifi);
        QFETCH(std::optional<QString>, expected);
        if (running)
            startNetworkManager(ssid, primaryIsWifi, true);
        PreviousThenSystem network;
        AppFixture fixture;
        Platform platform = fixture.platform();
        platform.network = &network;
        const auto state = std::make_unique<Application>(platform);
        state->start();
        // The startup refresh must be over first, because it is the one that uses up "previous".
        // Otherwise the explicit refresh below could receive it.
        QVERIFY(waitFor([&] { return state->saveFolder().path().has_value() && !state->wifi().isRefreshing(); }, 30000));
        QCOMPARE(state->wifi().name(), std::optional<QString>(QStringLiteral("previous")));
        QVERIFY(finishes(state->wifi().refresh(), 30000));
        QCOMPARE(state->wifi().name(), expected);
    }

    void failedQueryLeavesNoName()
    {
        startNetworkManager(QStringLiteral("Home Net"), true, false); // without PrimaryConnection, Get fails
        SystemNetworkInfo network;
        bool failed = false;
        // The lambda takes its references as parameters because it is a temporary: captures would
        // vanish with it at the end of this statement, while the coroutine is still suspended. The
        // parameters live in the coroutine's own frame and refer to locals of the test.
        [](SystemNetworkInfo &info, bool &flag) -> QCoro::Task<> {
            try {
                co_await info.currentWifiName();
            } catch (const PlatformError &) {
                flag = true;
            }
        }(network, failed);
        QVERIFY(waitFor([&] { return failed; }, 30000));
    }
};

QTEST_GUILESS_MAIN(WifiNameTest)
#include "test_wifi_name.moc"
