#pragma once

#include "fakes.h"

#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "platform/platform.h"

#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace corvane::testing {

// Fakes for every platform service, a temporary HOME, and page states built on
// them. The fixture owns the states it makes and deletes them (disposed first,
// as the page does) before its fakes; operations still suspended in them
// must then stop without touching them.
class PageFixture
{
public:
    PageFixture();
    ~PageFixture();
    Q_DISABLE_COPY_MOVE(PageFixture)

    Platform platform();
    // A new page state on this fixture's platform (or the one given), not yet mounted.
    ReceiverHomePageState &makeState();
    ReceiverHomePageState &makeState(Platform platform);
    // makeState(), then initState() and wait until the load has applied the settings.
    ReceiverHomePageState &mountLoaded();
    // Deletes a state made here now, in the middle of whatever it waits for.
    void destroyState(ReceiverHomePageState &state);

    FakeClock clock;
    FakeEnvironment environment;
    MemoryPreferencesStore preferences;
    PreferencesStore *preferenceStore = &preferences; // point at a SettingsPreferencesStore to use a real file
    FakeProcessRunner processes;
    ProcessRunner *processRunner = &processes; // point at a QProcessRunner to run real programs
    FakeNetworkInfo network;
    FakeFolderPicker folderPicker;
    QPointer<FakeBlePeripheral> peripheral; // set once a state created its roles
    QPointer<FakeBleCentral> central;
    bool bluetoothAvailable = true;
    AdapterState initialPeripheralState = AdapterState::Unknown;
    AdapterState initialCentralState = AdapterState::Unknown;

    QTemporaryDir root;
    QString home() const { return root.path() + QStringLiteral("/home"); }
    QString temporary() const { return root.path() + QStringLiteral("/tmp"); }

private:
    std::vector<std::unique_ptr<ReceiverHomePageState>> m_states; // last: deleted before the fakes
};

// Log messages without their time stamps, oldest first.
QStringList messagesInOrder(const ReceiverHomePageState &state);

// The whole content of a file, or "<unreadable>" when it cannot be read.
QByteArray fileContent(const QString &path);

// Runs the event loop until condition holds; false when the time limit passed
// first. Use it rather than QTRY_* where the code under test makes many round
// trips: QTest::qWait sleeps between its turns of the loop.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000);

// Runs task to its end; false when it did not end in time or raised.
bool finishes(QCoro::Task<> task, int milliseconds = 10000);

} // namespace corvane::testing
