/*
 * Runs the application on a throwaway X display, lets a Python script drive it through the
 * accessibility tree, and plays the phone's part in between. Test and script take turns over the
 * script's output and input: the test waits for a marker line, does the Bluetooth work, then
 * writes a line back. The virtual bus has to be up before the environment is copied, and the
 * display before the script starts, because both addresses reach the script through its
 * environment.
 */
#include "network_namespace.h"
#include "virtual_bluez_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane::testing;

// The real window under Xvfb, read and driven through AT-SPI by a Python
// client on a session bus of its own; Bluetooth is the virtual BlueZ, and the
// test runs in a network namespace so that fast mode has an address to offer.
class AccessibilityTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTabReadsInOrderAndEveryControlWorksThroughItsActions()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        VirtualBluezBus bus; // DBUS_SYSTEM_BUS_ADDRESS leads there while it lives
        QVERIFY2(bus.start(), qPrintable(bus.error()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // An inherited platform choice or session bus would win over what is set up here: the
        // window is meant for the Xvfb display, and dbus-run-session provides the session bus.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Xvfb picks a free display itself and names it: no race with other X servers.
        QProcess xvfb;
        // Standard output stays unforwarded because -displayfd 1 makes Xvfb write its display
        // number there, to be read below.
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(xvfb.waitForStarted());
        // Declared before the script's guard, so it runs after it: the script is ended first, then
        // the display it uses.
        const auto stopXvfb = qScopeGuard([&] {
            xvfb.terminate(); // our own child, by its handle
            xvfb.waitForFinished();
        });
        // Xvfb writes the number once it can take connections, so this line is also the signal
        // that it is ready. A line of "99" becomes DISPLAY ":99".
        QVERIFY(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 30000));
        const QString display = QString::fromLatin1(xvfb.readLine().trimmed());
        QVERIFY(!display.isEmpty());
        environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);

        QProcess walker;
        walker.setProcessEnvironment(environment);
        walker.setProcessChannelMode(QProcess::MergedChannels);
        const QString script = qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/tests/accessibility/atspi_walk.py");
        const QString quintrel = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/host/quintrel");
        walker.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), script, quintrel,
                                                          QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"),
                                                          QStringLiteral("zh")});
        QVERIFY(walker.waitForStarted());
        QByteArray output;
        // Each call drains the script's output into one growing buffer, so a marker that arrived
        // together with earlier lines is still found by a later wait.
        const auto said = [&](const QByteArray &line) {
            output += walker.readAll();
            return output.contains(line);
        };
        const auto finish = qScopeGuard([&] {
            if (walker.state() != QProcess::NotRunning) {
                walker.kill(); // our own child, by its handle
                walker.waitForFinished();
            }
        });
        // The end of the script also ends the wait, so a crash fails at once and not after four
        // minutes. The second said() tells the two cases apart and picks up output that came just
        // before the exit.
        const auto waitToHear = [&](const QByteArray &line, int milliseconds) {
            return QTest::qWaitFor([&] { return said(line) || walker.state() == QProcess::NotRunning; }, milliseconds) && said(line);
        };
        const auto heard = [&] { return (output + (xvfb.state() == QProcess::Running ? "\nXvfb runs" : "\nXvfb has ended")); };

        // A file from a phone, for the list of recent files.
        QVERIFY2(waitToHear("send-file\n", 240000), heard().constData());
        // The phone finds the receiver by name, and that name is generated at run time, so it is
        // read from the settings file under the temporary XDG_CONFIG_HOME.
        const QSettings settings(home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini"), QSettings::IniFormat);
        const QString name = settings.value(QStringLiteral("receiver_device_name")).toString();
        QVERIFY(name.startsWith(QStringLiteral("Corvane Receiver-")));
        QTemporaryDir outbox;
        QFile sent(outbox.filePath(QStringLiteral("hello.txt")));
        QVERIFY(sent.open(QIODevice::WriteOnly) && sent.write("hello from the phone") > 0);
        // Closing flushes the buffered text, so the phone process reads the whole file.
        sent.close();
        // Each try starts a new phone process and may take 30 seconds; a failed one is repeated
        // until one exits with 0 or 90 seconds have passed.
        QVERIFY2(QTest::qWaitFor([&] {
                     auto send = bus.phone({QStringLiteral("send"), name, sent.fileName()});
                     return send->finish(30000) && send->process().exitCode() == 0;
                 }, 90000),
                 "the phone could not send a file");
        walker.write("hello.txt\n");

        QVERIFY2(waitToHear("fast-selected\n", 240000), heard().constData());

        // What a phone now reads from the receiver: the fast record.
        QStringList record;
        // The record is assigned only after a read that exited with 0, so the check below never
        // sees the output of a failed try.
        QVERIFY2(QTest::qWaitFor([&] {
                     auto read = bus.phone({QStringLiteral("read"), name});
                     if (!read->finish(30000) || read->process().exitCode() != 0)
                         return false;
                     record = read->lines();
                     return true;
                 }, 60000),
                 "the receiver could not be read");
        QVERIFY2(record.join(u'\n').contains(QStringLiteral("\"mode\":\"fast\"")), qPrintable(record.join(u'\n')));

        walker.write("done\n");
        QVERIFY(walker.waitForFinished(60000));
        // Takes what the script printed after the last wait; without it the final "ok" would be
        // missing from the buffer.
        output += walker.readAll();
        QVERIFY2(walker.exitCode() == 0 && output.contains("\nok\n"), output.constData());
        qInfo().noquote() << output;
    }
};

int main(int argc, char **argv)
{
    // Child processes inherit the network namespace, so it is entered before the test starts any
    // of them.
    enterTestNetworkNamespace(argc, argv);
    QCoreApplication application(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
