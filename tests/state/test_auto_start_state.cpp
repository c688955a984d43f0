/*
 * Checks that turning automatic start on or off creates or removes the right registration: a
 * launch agent file or a login item for macOS, a desktop entry in the autostart folder for XDG
 * desktops. Each test prepares an AppFixture, loads the application from it, turns the switch
 * through switchTo() and then compares the files, the log, the error line, the stored preference
 * and the state of the switch. The fixture supplies the environment, the preferences and the
 * process runner, so what a test sets there decides which path the application takes. Two outside
 * programs take part: a scripted osascript found through PATH, and Python with GLib as a second
 * reader of the desktop entry.
 */
#include "app_fixture.h"

#include "app/application.h"
#include "platform/errors.h"
#include "platform/process_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace corvane;
using namespace corvane::testing;

using Mechanism = AutoStart::Mechanism;

namespace {

// The tests compare these texts with the log word for word, so a change of wording in the
// application has to be made here too. kFailure is only a beginning; the error's own text follows
// it.
const QString kFailure = QStringLiteral("자동 시작 설정 실패: ");
const QString kRegistered = QStringLiteral("자동 시작 등록 완료");
const QString kRemoved = QStringLiteral("자동 시작 해제 완료");

// The newest message comes first, so first() is the outcome of the latest switch.
QStringList logMessages(const Application &state)
{
    QStringList messages;
    for (const QString &line : state.log().lines())
        messages << line.mid(7); // "HH:MM  "
    return messages;
}

// A file that is missing or cannot be opened reads as empty. FakeOsascript relies on this before
// its first run.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Switches and waits until the change has finished.
bool switchTo(Application &state, bool enabled)
{
    // Shared with the continuation, which may still run after the wait has given up and this
    // function has returned.
    auto done = std::make_shared<bool>(false);
    state.autoStart().set(enabled).then([done] { *done = true; });
    return waitFor([done] { return *done; });
}

QString launchAgentFile(const AppFixture &fixture)
{
    return fixture.home() + QStringLiteral("/Library/LaunchAgents/com.corvane.receiver.plist");
}

// The place used while XDG_CONFIG_HOME is not set; xdgFolder() covers the other cases.
QString desktopEntryFile(const AppFixture &fixture)
{
    return fixture.home() + QStringLiteral("/.config/autostart/com.corvane.Receiver.desktop");
}

// An osascript stand-in placed first on PATH: it records its arguments and
// standard error answer, and exits with the code it is told.
class FakeOsascript final
{
    Q_DISABLE_COPY_MOVE(FakeOsascript)
public:
    FakeOsascript()
        : m_oldPath(qgetenv("PATH"))
    {
        QFile script(m_dir.filePath(QStringLiteral("osascript")));
        script.open(QIODevice::WriteOnly);
        // The script finds its own folder through $0, so its files need no fixed path. Arguments
        // are ended by a zero byte, which no argument can contain, so blanks, quotes and line
        // breaks come through intact. "arguments" is emptied at each run and holds the latest call
        // only, while "runs" grows by one line per call.
        script.write("#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     ": > \"$dir/arguments\"\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$dir/arguments\"; done\n"
                     "echo run >> \"$dir/runs\"\n"
                     "cat \"$dir/stderr\" >&2\n"
                     "exit \"$(cat \"$dir/exit\")\"\n");
        script.close();
        // The file is closed first, since a file still open for writing cannot be executed, and it
        // needs the execute permission to be found on PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script reads both answer files at every run, so they have to exist before the first
        // one.
        answer(0, {});
        // The old PATH stays behind the new folder because the script itself needs dirname and
        // cat. This changes the real environment of the test process, not the fixture's variables.
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath);
    }

    ~FakeOsascript() { qputenv("PATH", m_oldPath); }

    // Holds for all later runs until it is called again.
    void answer(int exitCode, const QByteArray &standardError)
    {
        write(QStringLiteral("exit"), QByteArray::number(exitCode));
        write(QStringLiteral("stderr"), standardError);
    }

    // Two arguments recorded as "a", zero, "b", zero split into "a", "b" and an empty rest, which
    // is dropped. Before the first run the missing file splits into one empty entry, so the result
    // is an empty list.
    QStringList lastArguments() const
    {
        QStringList result;
        const QByteArray recorded = contents(m_dir.filePath(QStringLiteral("arguments")));
        for (const QByteArray &argument : recorded.split('\0'))
            result << QString::fromUtf8(argument);
        result.removeLast(); // after the final terminator
        return result;
    }

    int runs() const { return static_cast<int>(contents(m_dir.filePath(QStringLiteral("runs"))).count('\n')); }

private:
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Reads a desktop entry the way GLib does (key-file unescaping, then shell
// quoting, then %% for %): an independent check of the Exec argument.
QStringList execArgumentsAsGLibReadsThem(const QString &entryFile)
{
    QProcess python;
    // With -c, Python puts the first argument after the code into sys.argv[1], here the entry
    // file. An Exec value of "/opt/100%% sure/quintrel" --hidden comes back as two arguments,
    // /opt/100% sure/quintrel and --hidden.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                       "from gi.repository import GLib\n"
                                                       "kf = GLib.KeyFile()\n"
                                                       "kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
                                                       "ok, argv = GLib.shell_parse_argv(kf.get_string('Desktop Entry', 'Exec'))\n"
                                                       "sys.stdout.buffer.write(b'\\0'.join(a.replace('%%', '%').encode() for a in argv))\n"),
                  entryFile});
    // The marker equals no expected argument list, so a missing Python or GLib fails the
    // comparison in the test and does not go unnoticed.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {QStringLiteral("<python failed>")};
    }
    QStringList result;
    // The arguments are joined by zero bytes with none at the end, so there is no empty last entry
    // to drop, unlike in lastArguments().
    for (const QByteArray &argument : python.readAllStandardOutput().split('\0'))
        result << QString::fromUtf8(argument);
    return result;
}

} // namespace

class AutoStartStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void macLaunchAgentPropertyList_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("arguments");
        // For an executable inside a bundle the agent opens the bundle, so the path stops after
        // ".app". The name holds all five characters that XML escapes: & becomes &amp;, and both
        // kinds of quotes are escaped as well.
        QTest::newRow("bundle with XML characters")
            << "/Users/me/A&B <\"x\"> 'y'.app/Contents/MacOS/quintrel"
            << QByteArray("    <string>/usr/bin/open</string>\n"
                          "    <string>/Users/me/A&amp;B &lt;&quot;x&quot;&gt; &apos;y&apos;.app</string>\n");
        // Without a bundle there is nothing for open to launch, so the executable is the only
        // argument.
        QTest::newRow("executable outside a bundle")
            << "/opt/corvane/bin/quintrel" << QByteArray("    <string>/opt/corvane/bin/quintrel</string>\n");
    }

    void macLaunchAgentPropertyList()
    {
        QFETCH(QString, executable);
        QFETCH(QByteArray, arguments);
        AppFixture fixture;
        fixture.environment.executable = executable;
        Application &state = fixture.startLoaded();
        // Chosen by hand, because the mechanism picked by default here is the XDG entry, as
        // xdgEntry() checks.
        state.autoStart().setMechanism(Mechanism::MacLaunchAgent);

        QVERIFY(switchTo(state, true));
        QCOMPARE(logMessages(state).first(), kRegistered);
        // Compared byte for byte, indentation included; only the argument lines differ between the
        // rows.
        QCOMPARE(contents(launchAgentFile(fixture)),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n"
                            "<dict>\n"
                            "  <key>Label</key>\n"
                            "  <string>com.corvane.receiver</string>\n"
                            "  <key>RunAtLoad</key>\n"
                            "  <true/>\n"
                            "  <key>ProgramArguments</key>\n"
                            "  <array>\n")
                     + arguments
                     + QByteArray("  </array>\n"
                                  "</dict>\n"
                                  "</plist>\n"));
        QVERIFY(state.autoStart().isEnabled());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("auto_start")), QVariant(true));
        QVERIFY(fixture.processes.calls.isEmpty()); // no login item
    }

    // Off removes only the agent file (a login item is left alone), and finds
    // nothing to do the second time without failing.
    void macSwitchingOff()
    {
        AppFixture fixture;
        // The stored value alone makes the switch show on after loading, before any agent file has
        // been written. The switch is then really turned on, so that there is a file to remove.
        fixture.preferences.values.insert(QStringLiteral("auto_start"), true);
        Application &state = fixture.startLoaded();
        state.autoStart().setMechanism(Mechanism::MacLaunchAgent);
        QVERIFY(state.autoStart().isEnabled());
        QVERIFY(switchTo(state, true));
        QVERIFY(QFile::exists(launchAgentFile(fixture)));

        QVERIFY(switchTo(state, false));
        QCOMPARE(logMessages(state).first(), kRemoved);
        QVERIFY(!QFile::exists(launchAgentFile(fixture)));
        QVERIFY(!state.autoStart().isEnabled());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("auto_start")), QVariant(false));

        QVERIFY(switchTo(state, false));
        // The two newest messages: the second switch-off reports success again although the file
        // was already gone.
        QCOMPARE(logMessages(state).mid(0, 2), QStringList({kRemoved, kRemoved}));
        QVERIFY(!state.errorLine().text());
        QVERIFY(fixture.processes.calls.isEmpty());
    }

    void macLoginItemThroughOsascriptWhenHomeIsMissing()
    {
        // Declared before the fixture and so destroyed after it: PATH keeps leading to the script
        // for as long as the application exists.
        FakeOsascript osascript;
        // A real runner, so that osascript is looked up on PATH and started as a process. The
        // fixture keeps a pointer to it, so it too has to outlive the fixture.
        QProcessRunner realProcesses;
        AppFixture fixture;
        fixture.processRunner = &realProcesses;
        fixture.environment.executable = "/Applications/Corvane \"Beta\" \\ Ed.app/Contents/MacOS/quintrel";
        Application &state = fixture.startLoaded();
        state.autoStart().setMechanism(Mechanism::MacLaunchAgent);
        // Removed only after loading, so the application starts as usual and the switch alone
        // meets the missing HOME. With no place for an agent file, it registers a login item.
        fixture.environment.variables.remove(QStringLiteral("HOME"));

        QVERIFY(switchTo(state, true));
        QCOMPARE(logMessages(state).first(), kRegistered);
        QCOMPARE(osascript.lastArguments(),
                 QStringList({QStringLiteral("-e"),
                              "tell application \"System Events\" to make login item at end with properties "
                              "{path:\"/Applications/Corvane \\\"Beta\\\" \\\\ Ed.app\", hidden:false}"}));
        QVERIFY(state.autoStart().isEnabled());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("auto_start")), QVariant(true));

        // The blank lines and the indentation around the message are there to be trimmed: the
        // expected text starts at "0:95" and ends at "(-1743)".
        osascript.answer(1, "\n  0:95: execution error: Not authorized to send Apple events. (-1743)\n\n");
        QVERIFY(switchTo(state, false));
        // One run for switching on and one for switching off, so the failed command is not tried
        // again.
        QCOMPARE(osascript.runs(), 2);
        QCOMPARE(osascript.lastArguments().value(1),
                 QString("tell application \"System Events\" to delete every login item whose path is "
                         "\"/Applications/Corvane \\\"Beta\\\" \\\\ Ed.app\""));
        const QString expected = kFailure + QString::fromUtf8(kStateErrorPrefix)
                                 + QStringLiteral("0:95: execution error: Not authorized to send Apple events. (-1743)");
        QCOMPARE(logMessages(state).first(), expected);
        QCOMPARE(state.errorLine().text(), std::optional<QString>(expected));
        QVERIFY(state.autoStart().isEnabled()); // springs back
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("auto_start")), QVariant(true));
    }

    // Each failure leaves the switch and the stored value where they were and
    // shows the failure in the log and on the receive tab.
    void failuresSpringBack_data()
    {
        // Names the branch that failuresSpringBack() takes to bring the failure about.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected"); // after the failure prefix; a trailing '*' matches any rest
        QTest::newRow("osascript cannot start")
            << "osascript" << "PlatformError(process-start-failed / No such file / osascript)";
        // This message carries the state error prefix, while the other rows expect the text of a
        // PlatformError.
        QTest::newRow("HOME missing on Linux")
            << "no home" << QString::fromUtf8(kStateErrorPrefix) + QStringLiteral("HOME 경로를 찾을 수 없습니다.");
        QTest::newRow("autostart folder cannot be made")
            << "blocked" << "PlatformError(file-system / Cannot create directory: a file is in the way / *";
        QTest::newRow("preferences write fails after the entry was written")
            << "preferences" << "PlatformError(preferences-write-failed)";
    }

    void failuresSpringBack()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        if (situation == QLatin1String("osascript")) {
            // Both steps are needed to reach osascript: with HOME present the agent file is
            // written and no process is started.
            state.autoStart().setMechanism(Mechanism::MacLaunchAgent);
            fixture.environment.variables.remove(QStringLiteral("HOME"));
            fixture.processes.failToStart = true;
        } else if (situation == QLatin1String("no home")) {
            fixture.environment.variables.remove(QStringLiteral("HOME"));
        } else if (situation == QLatin1String("blocked")) {
            // Tests run as root, so a permission cannot stop the write: a file
            // where the folder belongs does.
            QDir().mkpath(fixture.home() + QStringLiteral("/.config"));
            QFile blocker(fixture.home() + QStringLiteral("/.config/autostart"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            // Every situation not named above lands here, so a new row needs a branch of its own.
            fixture.preferences.failWrites = true;
        }

        QVERIFY(switchTo(state, true));
        const QString message = logMessages(state).first();
        // The star is cut off and the rest serves as a prefix, so whatever follows "in the way / "
        // is left unchecked.
        if (expected.endsWith(QLatin1Char('*')))
            QVERIFY2(message.startsWith(kFailure + expected.chopped(1)), qPrintable(message));
        else
            QCOMPARE(message, kFailure + expected);
        QCOMPARE(state.errorLine().text(), std::optional<QString>(message));
        QVERIFY(!state.autoStart().isEnabled());
        // The key must be absent and not merely false: a failed change stores nothing, not even
        // the old state.
        QVERIFY(!fixture.preferences.values.contains(QStringLiteral("auto_start")));
        // The registration itself stays when only the store failed.
        QCOMPARE(QFile::exists(desktopEntryFile(fixture)), situation == QLatin1String("preferences"));
    }

    void xdgEntry_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("execLine"); // empty: only checked through GLib
        // Two layers of escaping meet here. Shell quoting turns " into \", and the key file then
        // doubles the backslash, so the line holds \\" for each quote. The blank makes the quotes
        // around the whole path necessary, while --hidden stays outside them.
        QTest::newRow("spaces and quotes")
            << "/opt/My Apps/\"Corvane\" it's/quintrel"
            << QByteArray("Exec=\"/opt/My Apps/\\\\\"Corvane\\\\\" it's/quintrel\" --hidden");
        QTest::newRow("plain") << "/usr/bin/quintrel" << QByteArray("Exec=/usr/bin/quintrel --hidden");
        // Inside double quotes a shell still acts on the dollar sign, the backquote and the
        // backslash, so these need escapes of their own.
        QTest::newRow("shell characters") << "/opt/a$HOME/`b`\\c;d/quintrel" << QByteArray();
        // A single % starts a field code in an Exec line, so a literal one is written as %%.
        QTest::newRow("percent") << "/opt/100% sure/quintrel" << QByteArray();
        // A raw line break would end the Exec line early, so it has to be written as an escape.
        QTest::newRow("control characters") << "/opt/a\nb\tc/quintrel" << QByteArray();
    }

    void xdgEntry()
    {
        QFETCH(QString, executable);
        QFETCH(QByteArray, execLine);
        AppFixture fixture;
        fixture.environment.executable = executable;
        Application &state = fixture.startLoaded();
        // No mechanism is set in this test, so this also pins down the default.
        QCOMPARE(state.autoStart().mechanism(), Mechanism::XdgAutostartEntry);

        QVERIFY(switchTo(state, true));
        QCOMPARE(logMessages(state).first(), kRegistered);
        QVERIFY(state.autoStart().isEnabled());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("auto_start")), QVariant(true));
        const QString file = desktopEntryFile(fixture);
        const QList<QByteArray> lines = contents(file).split('\n');
        // Exec follows these three lines, which is why it is read at index 3 here and in
        // xdgEntryOfAnInstalledApplication().
        QCOMPARE(lines.mid(0, 3), QList<QByteArray>({"[Desktop Entry]", "Type=Application", "Name=Corvane Receiver"}));
        if (!execLine.isEmpty())
            QCOMPARE(lines.value(3), execLine);
        // Started at login, it waits in the tray.
        QCOMPARE(execArgumentsAsGLibReadsThem(file), QStringList({executable, QStringLiteral("--hidden")}));
        // These lines may stand anywhere in the entry; only their presence is checked.
        for (const QByteArray &field : {QByteArray("Comment=Send files between this PC and phone"),
                                        QByteArray("Icon=com.corvane.Receiver"), QByteArray("X-GNOME-Autostart-enabled=true")})
            QVERIFY2(lines.contains(field), field.constData());

        QVERIFY(switchTo(state, false));
        QCOMPARE(logMessages(state).first(), kRemoved);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!state.autoStart().isEnabled());
        // With the entry already gone, switching off still logs a removal and leaves no error.
        QVERIFY(switchTo(state, false));
        QCOMPARE(logMessages(state).first(), kRemoved);
        QVERIFY(!state.errorLine().text());
    }

    void xdgEntryOfAnInstalledApplication_data()
    {
        QTest::addColumn<bool>("installed"); // the desktop entry lies in <prefix>/share/applications
        QTest::addColumn<QString>("path"); // PATH; "@" stands for the fixture's root
        QTest::addColumn<QByteArray>("exec"); // likewise
        // The bare name is enough when the application is installed and its folder is on PATH. The
        // slash at the end of "@/usr/bin/" checks that the folder is recognised in that spelling
        // too.
        QTest::newRow("installed, on PATH") << true << "/bin:@/usr/bin/" << QByteArray("Exec=quintrel --hidden");
        QTest::newRow("installed elsewhere") << true << "/bin" << QByteArray("Exec=@/usr/bin/quintrel --hidden");
        // Being on PATH is not enough: without the installed desktop entry the full path is
        // written.
        QTest::newRow("build tree") << false << "@/usr/bin" << QByteArray("Exec=@/usr/bin/quintrel --hidden");
    }

    void xdgEntryOfAnInstalledApplication()
    {
        QFETCH(bool, installed);
        QFETCH(QString, path);
        QFETCH(QByteArray, exec);
        AppFixture fixture;
        const QString root = fixture.root.path();
        fixture.environment.executable = root + QStringLiteral("/usr/bin/quintrel");
        // This is the application's view of PATH, held in the fixture; the PATH of the test
        // process stays as it is.
        fixture.environment.variables.insert(QStringLiteral("PATH"), path.replace(QLatin1Char('@'), root));
        // The executable lies in <root>/usr/bin, so its prefix is <root>/usr. An empty file is
        // enough, as only the presence of the entry matters.
        if (installed) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/usr/share/applications")));
            QFile entry(root + QStringLiteral("/usr/share/applications/com.corvane.Receiver.desktop"));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        Application &state = fixture.startLoaded();
        QVERIFY(switchTo(state, true));
        const QList<QByteArray> lines = contents(desktopEntryFile(fixture)).split('\n');
        // The root is put in unquoted, which holds as long as the temporary path has no character
        // that needs quoting.
        QCOMPARE(lines.value(3), exec.replace('@', root.toUtf8()));
    }

    // The entry that earlier versions wrote under another name goes whichever
    // way the switch is turned: a login never starts two.
    void xdgEntryOfEarlierVersionsGoes_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("switched on") << true;
        QTest::newRow("switched off") << false;
    }

    void xdgEntryOfEarlierVersionsGoes()
    {
        QFETCH(bool, enabled);
        AppFixture fixture;
        const QString folder = fixture.home() + QStringLiteral("/.config/autostart");
        QVERIFY(QDir().mkpath(folder));
        // This name differs from the current one only in the case of one letter, so the test needs
        // a file system that tells the two apart.
        QFile earlier(folder + QStringLiteral("/com.corvane.receiver.desktop"));
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("[Desktop Entry]\nExec=quintrel\n") > 0);
        earlier.close();
        Application &state = fixture.startLoaded();
        QVERIFY(switchTo(state, enabled));
        QCOMPARE(logMessages(state).first(), enabled ? kRegistered : kRemoved);
        // The whole folder is listed, so an old entry left beside the new one fails the test, and
        // so does any other leftover.
        const QStringList expected = enabled ? QStringList{QStringLiteral("com.corvane.Receiver.desktop")} : QStringList();
        QCOMPARE(QDir(folder).entryList(QDir::Files), expected);
    }

    void xdgFolder_data()
    {
        QTest::addColumn<QString>("configHome"); // "-": unset; "@" stands for the fixture's root
        QTest::addColumn<QString>("folder"); // "@" likewise
        // Unset, empty and relative values all lead to .config under the home folder; only an
        // absolute path moves the entry.
        QTest::newRow("unset") << "-" << "@/home/.config/autostart";
        QTest::newRow("absolute") << "@/config" << "@/config/autostart";
        QTest::newRow("empty") << "" << "@/home/.config/autostart";
        QTest::newRow("relative is ignored") << "config" << "@/home/.config/autostart";
    }

    void xdgFolder()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, folder);
        AppFixture fixture;
        const QString root = fixture.root.path();
        // The dash leaves the variable out altogether, which differs from the row that sets it to
        // an empty string. "@/config" becomes an absolute path under the root, while "config" has
        // no "@" and stays relative.
        if (configHome != QLatin1String("-"))
            fixture.environment.variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.replace(QLatin1Char('@'), root));
        Application &state = fixture.startLoaded();

        QVERIFY(switchTo(state, true));
        QCOMPARE(logMessages(state).first(), kRegistered);
        // The test does not create the folder, so finding the entry there also shows that
        // switching on makes the missing folders.
        QVERIFY(QFile::exists(folder.replace(QLatin1Char('@'), root) + QStringLiteral("/com.corvane.Receiver.desktop")));
    }
};

// Provides a QCoreApplication without a GUI, enough for the event loop that switchTo() waits on.
QTEST_GUILESS_MAIN(AutoStartStateTest)
#include "test_auto_start_state.moc"
