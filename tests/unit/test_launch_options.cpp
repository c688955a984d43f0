/*
 * Feeds argument lists to the command line parser and compares the hidden flag and the list of
 * files it returns. The working folder is passed in as `/home/u`, so results don't depend on where
 * the test runs.
 */
#include "app/launch_options.h"

#include <QTest>

using namespace corvane;

// What `quintrel [--hidden] [FILE...]` is asked, from the desktop entry's
// Exec (%F), an autostart entry or a terminal.
class LaunchOptionsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLines_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the program's name
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("by hand") << QStringList{} << false << QStringList{};
        QTest::newRow("at login") << QStringList{"--hidden"} << true << QStringList{};
        // Relative paths are joined to the working folder and tidied: `docs/..` cancels out.
        QTest::newRow("absolute and relative")
            << QStringList{"/srv/a b.pdf", "docs/../x.txt"} << false << QStringList{"/srv/a b.pdf", "/home/u/x.txt"};
        // The URL becomes a local path with `%20` decoded to a blank.
        QTest::newRow("file URL") << QStringList{"file:///srv/y%20z.txt"} << false << QStringList{"/srv/y z.txt"};
        // After `--` nothing is read as an option, so the second `--hidden` is a file.
        QTest::newRow("a file named like the option") << QStringList{"--hidden", "--", "--hidden"} << true
                                                      << QStringList{"/home/u/--hidden"};
        QTest::newRow("unknown options are left out") << QStringList{"--verbose", "a"} << false << QStringList{"/home/u/a"};
    }

    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, hidden);
        QFETCH(QStringList, files);
        const LaunchOptions options = parseLaunchOptions(QStringList{QStringLiteral("quintrel")} + arguments, QStringLiteral("/home/u"));
        QCOMPARE(options.hidden, hidden);
        QCOMPARE(options.files, files);
    }
};

QTEST_APPLESS_MAIN(LaunchOptionsTest)
#include "test_launch_options.moc"
