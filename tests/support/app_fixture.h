#pragma once

#include "fakes.h"

#include "app/application.h"
#include "platform/platform.h"
// Every service, for the tests that drive them through the application.
#include "services/activity_log.h"
#include "services/autostart/auto_start.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/error_line.h"
#include "services/folder/folder_choice.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/interface_language.h"
#include "services/receive/bluetooth_receiver.h"
#include "services/receive/handshake_responder.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/receive/received_files.h"
#include "services/receive/upload_receiver.h"
#include "services/send/phone_scanner.h"
#include "services/send/send_job.h"
#include "services/send/sender.h"
#include "services/transfer_mode_switch.h"
#include "services/wifi/wifi_info.h"

#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace corvane::testing {

// Fakes for every platform service, a temporary HOME, and applications built
// on them. The fixture owns the applications it makes and deletes them (shut
// down first, as at quit) before its fakes; operations still suspended in
// them must then stop without touching them.
class AppFixture
{
public:
    AppFixture();
    ~AppFixture();
    Q_DISABLE_COPY_MOVE(AppFixture)

    Platform platform();
    // A new application on this fixture's platform (or the one given), not yet started.
    Application &makeApp();
    Application &makeApp(Platform platform);
    // makeApp(), then start() and wait until the load has applied the settings.
    Application &startLoaded();
    // Deletes an application made here now, in the middle of whatever it waits for.
    void destroyApp(Application &app);

    FakeClock clock;
    FakeEnvironment environment;
    MemoryPreferencesStore preferences;
    PreferencesStore *preferenceStore = &preferences; // point at a SettingsPreferencesStore to use a real file
    FakeProcessRunner processes;
    ProcessRunner *processRunner = &processes; // point at a QProcessRunner to run real programs
    FakeNetworkInfo network;
    FakeFolderPicker folderPicker;
    QPointer<FakeBlePeripheral> peripheral; // set once an application created its roles
    QPointer<FakeBleCentral> central;
    bool bluetoothAvailable = true;
    AdapterState initialPeripheralState = AdapterState::Unknown;
    AdapterState initialCentralState = AdapterState::Unknown;

    QTemporaryDir root;
    QString home() const { return root.path() + QStringLiteral("/home"); }
    QString temporary() const { return root.path() + QStringLiteral("/tmp"); }

private:
    std::vector<std::unique_ptr<Application>> m_apps; // last: deleted before the fakes
};

// A send of one file to a phone, held at its connect until
// fixture.central->release(): a send under way. False when it did not start.
bool holdASend(AppFixture &fixture, Application &app);

// Receiving starting by itself, held before it advertises until
// fixture.peripheral->release(): a start under way. False when it did not start.
bool holdAStartOfReceiving(AppFixture &fixture, Application &app);

// Log messages without their time stamps, oldest first.
QStringList messagesInOrder(const ActivityLog &log);
QStringList messagesInOrder(const Application &app);

// The header's Bluetooth label, in the interface's language.
QString bluetoothStatusText(const Application &app);

// The whole content of a file, or "<unreadable>" when it cannot be read.
QByteArray fileContent(const QString &path);

// Runs the event loop until condition holds; false when the time limit passed
// first. Use it rather than QTRY_* where the code under test makes many round
// trips: QTest::qWait sleeps between its turns of the loop.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000);

// Runs task to its end; false when it did not end in time or raised.
bool finishes(QCoro::Task<> task, int milliseconds = 10000);

} // namespace corvane::testing
