#pragma once

#include "fakes.h"

#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "platform/platform.h"

#include <QTemporaryDir>

#include <memory>

namespace corvane::testing {

// Fakes for every platform service, a temporary HOME, and a page state built on
// them. The page states it makes are kept until the process ends: a suspended
// operation may still resume into one after its test has finished.
class PageFixture
{
public:
    PageFixture();

    Platform platform();
    // A new page state on this fixture's platform, not yet mounted.
    ReceiverHomePageState &makeState();
    // makeState(), then initState() and wait until the load has applied the settings.
    ReceiverHomePageState &mountLoaded();

    FakeClock clock;
    FakeEnvironment environment;
    MemoryPreferencesStore preferences;
    FakeProcessRunner processes;
    ProcessRunner *processRunner = &processes; // point at a QProcessRunner to run real programs
    FakeNetworkInfo network;
    FakeFolderPicker folderPicker;
    FakeBlePeripheral *peripheral = nullptr; // valid once a state created its roles
    FakeBleCentral *central = nullptr;
    bool bluetoothAvailable = true;
    AdapterState initialPeripheralState = AdapterState::Unknown;
    AdapterState initialCentralState = AdapterState::Unknown;

    QTemporaryDir root;
    QString home() const { return root.path() + QStringLiteral("/home"); }
    QString temporary() const { return root.path() + QStringLiteral("/tmp"); }
};

// The whole content of a file, or "<unreadable>" when it cannot be read.
QByteArray fileContent(const QString &path);

// Runs the event loop until condition holds; false when the time limit passed first.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000);

} // namespace corvane::testing
