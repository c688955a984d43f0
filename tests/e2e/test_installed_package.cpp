/*
 * Packs the build into a Debian package, unpacks it into a temporary root, and checks its fields,
 * its desktop files and icons, and that the program runs from there. The first step fills in the
 * paths of the package and the unpacked root, and the other tests only read them. Nothing is
 * installed on the machine. The external tools all go through one helper that turns every kind of
 * failure into a non-zero exit code and a text to show.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    // Stays -1 when the command did not start, ran out of time or crashed, so a check for 0 covers
    // those cases too.
    int exitCode = -1;
    QString output;
};

// Runs a command to its end and returns its exit code with both output streams in one text.
// waitForFinished() also returns false when the program could not be started, so a missing tool is
// reported as "did not finish" as well.
Run run(const QString &program, const QStringList &arguments, int milliseconds = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(milliseconds)) {
        process.kill(); // our own child, by its handle
        process.waitForFinished();
        result.output = program + QStringLiteral(": did not finish");
        return result;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

} // namespace

// The Debian package as a user gets it: built by CPack from this build,
// unpacked into a temporary root, validated, and started from there.
class InstalledPackageTest final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Set by initTestCase(), which Qt Test runs first; if that fails, the tests that need these
    // paths are not run.
    QString m_deb;
    QString m_root;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        const QString build = qEnvironmentVariable("CORVANE_BUILD_DIR");
        // Into a folder of its own, so that a package being made by hand is left alone.
        const Run cpack = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                                         build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_work.path()},
                              600000);
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        const QStringList debs = QDir(m_work.path()).entryList({QStringLiteral("corvane-receiver_*_amd64.deb")});
        // The folder is new, so a match can only come from this run. Exactly one is required
        // before first() is taken from the list.
        QCOMPARE(debs.size(), 1);
        m_deb = m_work.filePath(debs.first());
        m_root = m_work.filePath(QStringLiteral("root"));
        // Extracting with -x writes only the package's file tree: it needs no root rights, runs no
        // maintainer scripts and leaves the package database alone.
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    }

    void dependsOnDebiansOwnPackages()
    {
        // Asked for several fields, dpkg-deb prints each one as "Name: value", which is why the
        // checks can include the field name.
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Package"),
                                                            QStringLiteral("Depends"), QStringLiteral("Recommends")});
        QCOMPARE(fields.exitCode, 0);
        QVERIFY(fields.output.contains(QStringLiteral("Package: corvane-receiver\n")));
        for (const char *package : {"libqt6widgets6", "libqt6dbus6", "libqt6network6", "libqcoro6core0", "libqcoro6dbus0",
                                    "libcurl4", "qt6-qpa-plugins", "qt6-translations-l10n", "fonts-noto-cjk",
                                    "fonts-material-design-icons-iconfont"})
            QVERIFY2(fields.output.contains(QLatin1String(package)), package);
        // Matches only while bluez is the first entry of the Recommends field.
        QVERIFY(fields.output.contains(QStringLiteral("Recommends: bluez")));
    }

    void desktopEntryMetainfoAndIconsAreValid()
    {
        const QString entry = m_root + QStringLiteral("/usr/share/applications/com.corvane.Receiver.desktop");
        const Run desktop = run(QStringLiteral("desktop-file-validate"), {entry});
        // The validator can print warnings and still exit with 0, so its output has to be empty
        // too.
        QVERIFY2(desktop.exitCode == 0 && desktop.output.isEmpty(), qPrintable(desktop.output));
        // With --no-net the web addresses in the file are not fetched, so the result does not
        // depend on a connection.
        const Run metainfo = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                                 m_root + QStringLiteral("/usr/share/metainfo/com.corvane.Receiver.metainfo.xml")});
        QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));

        // A desktop entry has the shape of an INI file, so "Desktop Entry/Name" reads the key Name
        // in the group [Desktop Entry].
        const QSettings settings(entry, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Desktop Entry/Name")).toString(), QStringLiteral("Corvane Receiver"));
        QCOMPARE(settings.value(QStringLiteral("Desktop Entry/Icon")).toString(), QStringLiteral("com.corvane.Receiver"));
        QCOMPARE(settings.value(QStringLiteral("Desktop Entry/Exec")).toString(), QStringLiteral("quintrel %F")); // files from "Open with"

        const QString icons = m_root + QStringLiteral("/usr/share/icons/hicolor/");
        QVERIFY(QFile::exists(icons + QStringLiteral("scalable/apps/com.corvane.Receiver.svg")));
        // The size fills both places in the folder name, so 16 gives "16x16". A missing or
        // unreadable file loads as a null image of size 0x0 and fails the same comparison.
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QImage icon(icons + QStringLiteral("%1x%1/apps/com.corvane.Receiver.png").arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }

    void theUnpackedProgramStarts()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        // The loader could otherwise take libApp.so from a folder named in this variable, and the
        // check of the mapped library below would say nothing about the package.
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));

        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.setProgram(m_root + QStringLiteral("/usr/bin/quintrel"));
        application.start();
        QVERIFY(application.waitForStarted());
        const QString settingsFile = home.path() + QStringLiteral("/.config/Corvane/Corvane Receiver.ini");
        // A stored device name shows that start-up got as far as running the application's own
        // code, so its library is mapped by the time the maps are read.
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("receiver_device_name")), 15000);
        // The library beside it, through the relative RPATH: not the build tree's.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(application.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // The kernel lists the path of every mapped file here, but only while the process lives,
        // so this comes before the kill. The full path under the unpacked root is compared, so a
        // copy from elsewhere does not count.
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains((m_root + QStringLiteral("/usr/lib/corvane-receiver/libApp.so")).toUtf8()));
        QVERIFY(application.state() == QProcess::Running);
        application.kill(); // our own child, by its handle
        QVERIFY(application.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(InstalledPackageTest)
#include "test_installed_package.moc"
