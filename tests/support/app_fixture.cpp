/*
 * Builds applications on fake platform services inside a temporary directory and brings them to
 * chosen points for tests. The Platform it hands out holds pointers into the fixture and factories
 * that capture it, so the fixture must outlive the applications that use it. The helpers trigger
 * something in an application and then run a local event loop through waitFor() until the effect
 * shows, since the work goes on in coroutines.
 */
#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "core/bluetooth_status.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/folder/save_folder.h"
#include "services/interface_language.h"
#include "services/wifi/wifi_info.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace corvane::testing {

AppFixture::AppFixture()
{
    QDir().mkpath(home());
    QDir().mkpath(temporary());
    environment.variables.insert(QStringLiteral("HOME"), home());
    environment.workingDirectory = root.path();
    environment.temporary = temporary();
}

Platform AppFixture::platform()
{
    Platform result;
    result.clock = &clock;
    result.environment = &environment;
    result.preferences = preferenceStore;
    result.processes = processRunner;
    result.network = &network;
    result.folderPicker = &folderPicker;
    if (bluetoothAvailable) {
        // Runs when an application asks for the role, so initialCentralState counts as it stands
        // then, while bluetoothAvailable is read when platform() is called. The application owns
        // the role; central only watches it and turns null once the role is deleted.
        result.createCentral = [this] {
            auto role = std::make_unique<FakeBleCentral>();
            role->setState(initialCentralState);
            central = role.get();
            return std::unique_ptr<BleCentral>(std::move(role));
        };
        result.createPeripheral = [this] {
            auto role = std::make_unique<FakeBlePeripheral>();
            role->setState(initialPeripheralState);
            peripheral = role.get();
            return std::unique_ptr<BlePeripheral>(std::move(role));
        };
    }
    return result;
}

AppFixture::~AppFixture()
{
    for (const auto &app : m_apps)
        app->shutdown();
    m_apps.clear();
}

Application &AppFixture::makeApp()
{
    return makeApp(platform());
}

Application &AppFixture::makeApp(Platform platform)
{
    // Held by unique_ptr, so references returned earlier stay valid when the vector grows.
    m_apps.push_back(std::make_unique<Application>(std::move(platform)));
    return *m_apps.back();
}

void AppFixture::destroyApp(Application &app)
{
    const auto it = std::find_if(m_apps.begin(), m_apps.end(), [&](const auto &owned) { return owned.get() == &app; });
    Q_ASSERT(it != m_apps.end());
    // Unlike the destructor, this deletes without shutdown(), which cuts off whatever is still
    // suspended.
    m_apps.erase(it);
}

Application &AppFixture::startLoaded()
{
    Application &app = makeApp();
    bool loaded = false;
    QObject context; // the connection ends with this call
    // Connected before start(), so a signal emitted during that call is not missed.
    QObject::connect(&app, &Application::loaded, &context, [&loaded] { loaded = true; });
    app.start();
    waitFor([&] { return loaded && app.saveFolder().path().has_value() && !app.wifi().isRefreshing(); });
    return app;
}

bool holdASend(AppFixture &fixture, Application &app)
{
    if (!app.saveFolder().path() || !fixture.central)
        return false;
    QFile file(*app.saveFolder().path() + QStringLiteral("/held.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write("held") != 4)
        return false;
    file.close();
    // The list must be read again after the file is written, so that toggle() finds it.
    if (!finishes(app.folderFiles().refresh()))
        return false;
    app.folderFiles().toggle(file.fileName(), true);
    fixture.central->setState(AdapterState::PoweredOn);
    fixture.central->holdCall = QStringLiteral("connect");
    app.sender().send(DiscoveredPhone{QStringLiteral("00000000-0000-0000-0000-0000000000aa"), QStringLiteral("Held"), {serviceId}});
    // connectToPeer() records the call before it reaches the hold, so the entry in calls shows
    // that the send got as far as its connect.
    return waitFor([&] { return app.sender().isSending() && fixture.central->calls.contains(QStringLiteral("connect:00000000-0000-0000-0000-0000000000aa")); });
}

bool holdAStartOfReceiving(AppFixture &fixture, Application &app)
{
    if (!fixture.peripheral)
        return false;
    // Set before the adapter powers on, because that state change is what makes receiving start.
    // As a prefix it also matches "startAdvertising:" followed by a name.
    fixture.peripheral->holdCall = QStringLiteral("startAdvertising");
    fixture.peripheral->setState(AdapterState::PoweredOn);
    return waitFor([&] { return app.receiving().isStarting(); });
}

QStringList messagesInOrder(const ActivityLog &log)
{
    QStringList messages;
    // The stamp is five characters and two spaces, so mid(7) turns "09:15  Ready" into "Ready".
    // Prepending reverses the log, which lists its newest line first.
    for (const QString &line : log.lines())
        messages.prepend(line.mid(7)); // "HH:MM  "
    return messages;
}

QStringList messagesInOrder(const Application &app)
{
    return messagesInOrder(app.log());
}

QString bluetoothStatusText(const Application &app)
{
    return app.language().text()(bluetoothStatusKey(app.bluetooth().status()));
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool finishes(QCoro::Task<> task, int milliseconds)
{
    // Shared, because after a time-out the coroutine may still be running and write its outcome
    // when this call has long returned.
    auto outcome = std::make_shared<int>(0); // 1 ended, 2 raised
    // Captures nothing: parameters are kept in the coroutine's frame, whereas captures would
    // vanish with this temporary lambda at the first suspension.
    [](QCoro::Task<> inner, std::shared_ptr<int> result) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
            *result = 1;
        } catch (...) {
            *result = 2;
        }
    }(std::move(task), outcome);
    return waitFor([outcome] { return *outcome != 0; }, milliseconds) && *outcome == 1;
}

bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    // A condition that already holds returns without running the loop. It is evaluated repeatedly,
    // so it must bear being called more than once.
    if (condition())
        return true;
    // A plain event loop: QTest::qWait sleeps between its turns, which slows
    // down every round trip the code under test makes meanwhile.
    const QDeadlineTimer deadline(milliseconds);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // Asked once more, so a condition met just as the time ran out still counts.
    return condition();
}

} // namespace corvane::testing
