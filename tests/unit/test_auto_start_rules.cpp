/*
 * Checks the text rules behind start at login: escaping for XML, AppleScript and desktop entries,
 * finding the app bundle around an executable, and the scripts that add or delete a login item.
 * Each function is called directly with a string and its whole result compared, so no file,
 * process or setting is involved. Where a slot has a partner ending in _data, Qt Test runs that
 * first and then the slot once for each row.
 */
#include "services/autostart/auto_start_rules.h"

#include <QTest>

using namespace corvane;

class AutoStartRulesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapeXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/Applications/Corvane.app" << "/Applications/Corvane.app";
        QTest::newRow("all five") << "a&b<c>d\"e'f" << "a&amp;b&lt;c&gt;d&quot;e&apos;f";
        // The ampersand has to go first, or all in one pass. Replacing < first would turn this
        // input into &lt;&lt; and then escape both ampersands, giving &amp;lt;&amp;lt;.
        QTest::newRow("an escape is escaped once") << "&lt;<" << "&amp;lt;&lt;";
    }

    void escapeXml()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Qualified because the slot of the same name hides the free function inside this class.
        QCOMPARE(corvane::escapeXml(text), expected);
    }

    void escapeAppleScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/Applications/Corvane.app" << "/Applications/Corvane.app";
        QTest::newRow("quote and backslash") << "/A \"b\" \\c" << "/A \\\"b\\\" \\\\c";
        // Two characters become four: the backslash is doubled, then the quote gets its own.
        // Escaping the quote first would double its new backslash as well and leave the quote free
        // to end the string.
        QTest::newRow("escaped quote is escaped once") << "\\\"" << "\\\\\\\"";
    }

    void escapeAppleScript()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(corvane::escapeAppleScript(text), expected);
    }

    void macAppBundlePath_data()
    {
        QTest::addColumn<QString>("executable");
        // The null QString stands for "no bundle"; a row needs a null rather than an empty
        // literal, because the check uses isNull().
        QTest::addColumn<QString>("bundle"); // null: none
        QTest::newRow("bundle") << "/Applications/Corvane Receiver.app/Contents/MacOS/quintrel"
                                << "/Applications/Corvane Receiver.app";
        QTest::newRow("first of nested bundles") << "/Users/me/Tools.app/Contents/Inner.app/Contents/MacOS/q"
                                                 << "/Users/me/Tools.app";
        QTest::newRow("no bundle") << "/opt/corvane/bin/quintrel" << QString();
        // The suffix counts only when a slash follows it, so neither a last component ending in
        // .app nor a folder such as my.apple is a bundle.
        QTest::newRow(".app at the end") << "/opt/corvane/quintrel.app" << QString();
        QTest::newRow(".apple folder") << "/opt/my.apple/quintrel" << QString();
    }

    void macAppBundlePath()
    {
        QFETCH(QString, executable);
        QFETCH(QString, bundle);
        const std::optional<QString> result = corvane::macAppBundlePath(executable);
        QCOMPARE(result.has_value(), !bundle.isNull());
        if (result)
            QCOMPARE(*result, bundle);
    }

    void loginItemScript()
    {
        const QString path = "/Applications/My \"Best\" \\ App.app";
        // Both scripts must escape the path alike, or the delete would look for another path than
        // the one registered.
        QCOMPARE(corvane::loginItemScript(true, path),
                 QString("tell application \"System Events\" to make login item at end with properties "
                         "{path:\"/Applications/My \\\"Best\\\" \\\\ App.app\", hidden:false}"));
        QCOMPARE(corvane::loginItemScript(false, path),
                 QString("tell application \"System Events\" to delete every login item whose path is "
                         "\"/Applications/My \\\"Best\\\" \\\\ App.app\""));
    }

    // Quoting first (backslash before " ` $ \), then the string-value escapes
    // (every backslash doubled, control characters as \n \t \r), and %% for %.
    void desktopEntryExecArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/usr/bin/quintrel" << "/usr/bin/quintrel";
        QTest::newRow("space") << "/opt/My Apps/quintrel" << "\"/opt/My Apps/quintrel\"";
        QTest::newRow("apostrophe") << "/opt/it's/quintrel" << "\"/opt/it's/quintrel\"";
        // Quoting turns a"b into a\"b, then the string-value step doubles that backslash: a\\"b. A
        // backslash in the path goes through both steps and ends up as four.
        QTest::newRow("double quote") << "/opt/a\"b/quintrel" << "\"/opt/a\\\\\"b/quintrel\"";
        QTest::newRow("dollar") << "/opt/$HOME/quintrel" << "\"/opt/\\\\$HOME/quintrel\"";
        QTest::newRow("backtick") << "/opt/`x`/quintrel" << "\"/opt/\\\\`x\\\\`/quintrel\"";
        QTest::newRow("backslash") << "/opt/a\\b/quintrel" << "\"/opt/a\\\\\\\\b/quintrel\"";
        // A percent sign is doubled but does not by itself call for quotes; the space in the next
        // row does.
        QTest::newRow("percent alone") << "/opt/100%/quintrel" << "/opt/100%%/quintrel";
        QTest::newRow("percent quoted") << "/opt/100% sure/quintrel" << "\"/opt/100%% sure/quintrel\"";
        // These escapes come from the second step, so their backslash stays single.
        QTest::newRow("newline and tab") << "/opt/a\nb\tc/quintrel" << "\"/opt/a\\nb\\tc/quintrel\"";
    }

    void desktopEntryExecArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(corvane::desktopEntryExecArgument(argument), expected);
    }
};

QTEST_GUILESS_MAIN(AutoStartRulesTest)
#include "test_auto_start_rules.moc"
