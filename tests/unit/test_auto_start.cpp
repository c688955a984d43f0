// Start at login alone: its registration written under a temporary HOME, or
// handed to a fake process runner, and its state stored in memory.
#include "app_fixture.h"

#include "core/settings.h"
#include "services/activity_log.h"
#include "services/autostart/auto_start.h"
#include "services/error_line.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

using Mechanism = AutoStart::Mechanism;

namespace {

// How the system learns of the registration.
enum class Registration { DesktopEntry, LaunchAgent, LoginItem };

// Members are built in declaration order, so autoStart comes last: it takes references to the
// settings, environment, processes, log and error line above it.
struct Switching
{
    // Runs after autoStart is built, so the tests count on HOME being looked up when the switch is
    // used, not at construction.
    Switching() { environment.variables.insert(QStringLiteral("HOME"), home.path()); }

    // True says only that the call ran to its end. aFailureKeepsTheSwitch expects true for a
    // failed registration too, so the outcome has to be read from isEnabled(), the log and the
    // error line.
    bool switchTo(bool enabled) { return finishes(autoStart.set(enabled)); }

    // The two file names differ in the case of "Receiver", which matters on a case-sensitive file
    // system.
    QString desktopEntry() const { return home.path() + QStringLiteral("/.config/autostart/com.corvane.Receiver.desktop"); }
    QString launchAgent() const { return home.path() + QStringLiteral("/Library/LaunchAgents/com.corvane.receiver.plist"); }

    QTemporaryDir home;
    FakeClock clock;
    FakeEnvironment environment;
    FakeProcessRunner processes;
    MemoryPreferencesStore preferences;
    Settings settings{preferences};
    ActivityLog log{clock};
    ErrorLine errorLine;
    AutoStart autoStart{settings, environment, processes, log, errorLine};
};

} // namespace

// Lets the enum serve as a test data column. The macro specialises a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Registration)
Q_DECLARE_METATYPE(Mechanism)

class TestAutoStart final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theSwitchRegistersAndRemoves_data()
    {
        QTest::addColumn<Registration>("registration");
        QTest::newRow("XDG desktop entry") << Registration::DesktopEntry;
        QTest::newRow("launch agent") << Registration::LaunchAgent;
        QTest::newRow("login item, the launch agent folder unusable") << Registration::LoginItem;
    }

    void theSwitchRegistersAndRemoves()
    {
        QFETCH(Registration, registration);
        Switching switching;
        // The login item has no mechanism of its own here: it is the fallback of MacLaunchAgent,
        // reached when the plist cannot be written.
        switching.autoStart.setMechanism(registration == Registration::DesktopEntry ? Mechanism::XdgAutostartEntry
                                                                                    : Mechanism::MacLaunchAgent);
        // Opening for writing creates an empty file named Library, which stays on disk after
        // blocker closes, so Library/LaunchAgents cannot be created beneath it.
        if (registration == Registration::LoginItem) {
            QFile blocker(switching.home.path() + QStringLiteral("/Library"));
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
        }
        // For the login item only the latest script counts: after switching off, the last call
        // must no longer be the one that makes the item.
        const auto registered = [&] {
            switch (registration) {
            case Registration::DesktopEntry:
                return QFile::exists(switching.desktopEntry());
            case Registration::LaunchAgent:
                return QFile::exists(switching.launchAgent());
            case Registration::LoginItem:
                return !switching.processes.calls.isEmpty()
                       && switching.processes.calls.last().arguments.last().contains(QStringLiteral("make login item"));
            }
            return false;
        };

        QVERIFY(switching.switchTo(true));
        QVERIFY(switching.autoStart.isEnabled());
        QVERIFY(registered());
        QVERIFY(switching.settings.autoStart());
        // Exactly one message so far; after switching off only the last is compared, since this
        // one is still in the log.
        QCOMPARE(messagesInOrder(switching.log), QStringList{QStringLiteral("자동 시작 등록 완료")});

        QVERIFY(switching.switchTo(false));
        QVERIFY(!switching.autoStart.isEnabled());
        QVERIFY(!registered());
        QVERIFY(!switching.settings.autoStart());
        QCOMPARE(messagesInOrder(switching.log).last(), QStringLiteral("자동 시작 해제 완료"));
        QVERIFY(!switching.errorLine.text());
        // One script per switch, on and off, makes two calls. The two file-based registrations
        // must run no process at all.
        if (registration == Registration::LoginItem) {
            QCOMPARE(switching.processes.calls.size(), 2);
            QCOMPARE(switching.processes.calls.first().program, QStringLiteral("osascript"));
        } else {
            QVERIFY(switching.processes.calls.isEmpty());
        }
    }

    // A registration that fails leaves the switch where it was, stores
    // nothing, and says why on the error line and in the log.
    void aFailureKeepsTheSwitch_data()
    {
        QTest::addColumn<Mechanism>("mechanism");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no HOME") << Mechanism::XdgAutostartEntry << QStringLiteral("자동 시작 설정 실패: Bad state: HOME 경로를 찾을 수 없습니다.");
        // Without HOME there is no place for the plist, so the script is tried and its output
        // becomes the reason, with the trailing newline trimmed.
        QTest::newRow("osascript refuses") << Mechanism::MacLaunchAgent << QStringLiteral("자동 시작 설정 실패: Bad state: not allowed");
    }

    void aFailureKeepsTheSwitch()
    {
        QFETCH(Mechanism, mechanism);
        QFETCH(QString, failure);
        Switching switching;
        switching.autoStart.setMechanism(mechanism);
        switching.environment.variables.remove(QStringLiteral("HOME"));
        switching.processes.result = ProcessResult{1, QStringLiteral("not allowed\n")};

        QVERIFY(switching.switchTo(true));
        QVERIFY(!switching.autoStart.isEnabled());
        // Not even the old value is written back.
        QCOMPARE(switching.preferences.writes, 0);
        // An absent error text becomes an empty string, so the comparison fails instead of reading
        // an empty optional.
        QCOMPARE(switching.errorLine.text().value_or(QString()), failure);
        QCOMPARE(messagesInOrder(switching.log), QStringList{failure});
    }
};

QTEST_GUILESS_MAIN(TestAutoStart)
#include "test_auto_start.moc"
