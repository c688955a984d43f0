/*
 * Starts the built program in an empty home folder, waits until its settings are on disk, kills it
 * and checks what is left. A kill gives the program no chance to save on its way out, so what is
 * found afterwards was written while it ran.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// quintrel itself, started with an empty HOME and no Bluetooth.
class FirstLaunchTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesItsSettingsAndSurvivesAKill()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // Without these two the program falls back to the standard folders under HOME, which is
        // where settingsFile points.
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path()); // its own session: no other instance to find
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A bus address that leads nowhere: no Bluetooth, no NetworkManager.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));

        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProgram(qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/host/quintrel"));
        application.start();
        QVERIFY(application.waitForStarted());

        const QString settingsFile = home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini");
        // A new QSettings for each poll takes in what the program has written since the last one.
        // Both keys have to be there before the kill, as both are checked after it.
        const auto stored = [&] {
            QSettings settings(settingsFile, QSettings::IniFormat);
            return settings.contains(QStringLiteral("receiver_device_name")) && settings.contains(QStringLiteral("save_folder"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored(), 10000);
        application.kill(); // our own child, by its handle
        QVERIFY(application.waitForFinished());

        QSettings settings(settingsFile, QSettings::IniFormat);
        // Four digits without a leading zero, so 1000 to 9999: "Corvane Receiver-0123" would not
        // match.
        static const QRegularExpression name(QStringLiteral("^Corvane Receiver-[1-9][0-9]{3}$"));
        QVERIFY(name.match(settings.value(QStringLiteral("receiver_device_name")).toString()).hasMatch());
        QCOMPARE(settings.value(QStringLiteral("save_folder")).toString(), home.path() + QStringLiteral("/Documents/Corvane"));
        // QFile::exists() is also true for a folder. The save folder is expected right after the
        // first start, before any file has arrived.
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/Documents/Corvane")));
    }
};

QTEST_GUILESS_MAIN(FirstLaunchTest)
#include "test_first_launch.moc"
