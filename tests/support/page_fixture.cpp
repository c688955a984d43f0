/*
 * Builds page states on fakes and lets tests wait for them. platform() hands out pointers into the
 * fixture, makeState() keeps each state in m_states and returns a reference to it, and
 * mountLoaded() also waits for its load. waitFor() turns the event loop that the asynchronous work
 * needs, and finishes() uses it to reduce a coroutine to true or false.
 */
#include "page_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace corvane::testing {

PageFixture::PageFixture()
{
    QDir().mkpath(home());
    QDir().mkpath(temporary());
    environment.variables.insert(QStringLiteral("HOME"), home());
    environment.workingDirectory = root.path();
    environment.temporary = temporary();
}

Platform PageFixture::platform()
{
    Platform result;
    result.clock = &clock;
    result.environment = &environment;
    result.preferences = preferenceStore;
    result.processes = processRunner;
    result.network = &network;
    result.folderPicker = &folderPicker;
    // Read when platform() is called, so a test without Bluetooth must clear the flag earlier;
    // both factories then stay empty. The initial adapter states are read later, when a factory
    // runs.
    if (bluetoothAvailable) {
        result.createCentral = [this] {
            auto role = std::make_unique<FakeBleCentral>();
            role->setState(initialCentralState);
            // The caller owns the role; the fixture keeps only a QPointer, which turns null when
            // the role is deleted.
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

PageFixture::~PageFixture()
{
    // Every mounted state is disposed before the first one is deleted.
    for (const auto &state : m_states) {
        if (state->mounted())
            state->dispose();
    }
    m_states.clear();
}

ReceiverHomePageState &PageFixture::makeState()
{
    return makeState(platform());
}

ReceiverHomePageState &PageFixture::makeState(Platform platform)
{
    m_states.push_back(std::make_unique<ReceiverHomePageState>(std::move(platform)));
    return *m_states.back();
}

void PageFixture::destroyState(ReceiverHomePageState &state)
{
    // Matches by address and erases without calling dispose(), unlike the destructor. The caller's
    // reference dangles afterwards.
    const auto it = std::find_if(m_states.begin(), m_states.end(), [&](const auto &owned) { return owned.get() == &state; });
    Q_ASSERT(it != m_states.end());
    m_states.erase(it);
}

ReceiverHomePageState &PageFixture::mountLoaded()
{
    ReceiverHomePageState &state = makeState();
    state.initState();
    waitFor([&] { return state.saveFolderPath.has_value() && !state.isRefreshingWifi; });
    return state;
}

QStringList messagesInOrder(const ReceiverHomePageState &state)
{
    QStringList messages;
    // The log holds its newest line first, so prepending turns it round. Five characters of time
    // and two spaces make 7: "09:05  Ready" becomes "Ready".
    for (const QString &line : state.logLines)
        messages.prepend(line.mid(7)); // "HH:MM  "
    return messages;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool finishes(QCoro::Task<> task, int milliseconds)
{
    // Shared with the coroutine, which may still be suspended when the time limit passes and would
    // then write to a local that is gone.
    auto outcome = std::make_shared<int>(0); // 1 ended, 2 raised
    // Task and result are parameters, not captures: parameters live in the coroutine frame, while
    // captures would die with this temporary lambda at the first suspension.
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
    // A condition that already holds costs no turn of the loop. It may be called many times, and
    // again after it was true, so it should have no side effects.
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
    // Asked once more, so a condition that comes true just as the time runs out still counts.
    return condition();
}

} // namespace corvane::testing
