/*
 * Checks how received names become file names in the workspace folder and which files a scan of
 * that folder lists. The name functions are driven by tables: Qt Test runs each `_data` method
 * first, then the method of the same name once per row. The scan tests build real temporary
 * folders and compare the full list of returned paths, so an extra entry fails as surely as a
 * missing one. Both halves meet in the reserved `.corvane-` prefixes, which the scan hides and the
 * name cleaning therefore has to alter.
 */
#include "storage/file_names.h"
#include "storage/folder_scan.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// Creates an empty file; the destructor of `file` closes it. A failed QVERIFY2 marks the running
// test as failed but returns only from this helper, so the caller carries on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

// The name rules of the workspace folder and the folder scan.
class FolderNamesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("separators and reserved characters") << "a/b:c?.txt" << "a_b_c_.txt";
        // Each character is replaced by its own underscore: nine in, nine out, with no merging as
        // there is for white space.
        QTest::newRow("all nine characters") << "\\/:*?\"<>|" << "_________";
        QTest::newRow("backslash path") << "..\\..\\evil.sh" << ".._.._evil.sh";
        // Runs shrink to one blank and the ends are trimmed, but the single blank before `.txt`
        // stays.
        QTest::newRow("runs of white space") << "  two   words .txt " << "two words .txt";
        QTest::newRow("tabs and line breaks") << "a\t\r\nb" << "a b";
        QTest::newRow("unicode white space") << QStringLiteral("a\u3000\u00A0b\u2003") << "a b";
        // Nothing is left after trimming, so the fallback name takes over.
        QTest::newRow("blanks only") << " \t  " << "received.bin";
        QTest::newRow("empty") << "" << "received.bin";
        QTest::newRow("dot dot") << ".." << "received.bin";
        QTest::newRow("dot") << "." << "received.bin";
        // Trimming has to come before the check for `.` and `..`; in the other order this name
        // would come out as `..`.
        QTest::newRow("dot dot between blanks") << " .. " << "received.bin";
        QTest::newRow("three dots kept") << "..." << "...";
        QTest::newRow("leading dot kept") << ".hidden" << ".hidden";
        QTest::newRow("korean kept") << QStringLiteral("사진 1.jpg") << QStringLiteral("사진 1.jpg");
        // QStringLiteral carries the NUL along; a plain literal converted to QString would stop at
        // it and the row would test only `good`.
        QTest::newRow("NUL inside") << QStringLiteral("good\u0000evil.txt") << "good_evil.txt";
        QTest::newRow("NUL before a second extension") << QStringLiteral("x.txt\u0000.jpg") << "x.txt_.jpg";
        // A NUL is replaced, not removed, so the result is an underscore and not the fallback
        // name.
        QTest::newRow("NUL only") << QString(QChar(0)) << "_";
        // Only the escape character itself goes; the printable rest of the terminal sequence,
        // `[31m`, stays.
        QTest::newRow("other controls and DEL") << QStringLiteral("a\u0001b\u001B[31mc\u007F") << "a_b_[31mc_";
        // Shown with the override in effect, this name would seem to end in `exe.txt` although it
        // really ends in `.exe`.
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Etxt.exe") << "invoice_txt.exe";
        QTest::newRow("every bidirectional control")
            << QStringLiteral("\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069a") << "_________a";
        // The joiner is invisible too, but it holds composed emoji and some scripts together, so
        // it isn't treated like the controls above.
        QTest::newRow("zero-width joiner kept") << QStringLiteral("a\u200Db") << QStringLiteral("a\u200Db");
        // Names of our own temporary files: the sweep would delete them, the list hide them.
        QTest::newRow("partial-save name") << ".corvane-partial-1234abcd" << "_.corvane-partial-1234abcd";
        QTest::newRow("write-test name") << ".corvane-write-test-42" << "_.corvane-write-test-42";
        // The prefix is looked for after trimming; checked earlier, the blank and tab in front
        // would hide it.
        QTest::newRow("reserved once trimmed") << " \t.corvane-partial-ff" << "_.corvane-partial-ff";
        QTest::newRow("reserved prefix alone") << ".corvane-partial-" << "_.corvane-partial-";
        QTest::newRow("reserved prefix inside kept") << "a.corvane-partial-1" << "a.corvane-partial-1";
        // The prefix is compared with case, so this name doesn't count as reserved.
        QTest::newRow("reserved prefix in other case kept") << ".Corvane-Partial-1" << ".Corvane-Partial-1";
    }

    void sanitizeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(corvane::sanitizeFileName(name), expected);
    }

    // Cut to 241 bytes of UTF-8, room for the 14-byte collision prefix within 255.
    void longNamesAreCutAtACharacterKeepingTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString hangul(86, QChar(0xD55C));
        // A Hangul syllable takes 3 bytes: 241 less 4 for `.txt` leaves 237, which is 79
        // syllables.
        QTest::newRow("86 Hangul and .txt (262 bytes)") << hangul + QStringLiteral(".txt") << hangul.left(79) + QStringLiteral(".txt");
        QTest::newRow("300 n") << QString(300, u'n') << QString(241, u'n');
        QTest::newRow("241 bytes kept") << QString(237, u'a') + QStringLiteral(".txt") << QString(237, u'a') + QStringLiteral(".txt");
        QTest::newRow("242 bytes cut") << QString(238, u'a') + QStringLiteral(".txt") << QString(237, u'a') + QStringLiteral(".txt");
        QString emoji;
        for (int i = 0; i < 61; ++i)
            emoji += QStringLiteral("\U0001F600");
        // 61 emoji take 244 bytes and 60 take 240; a 61st would not fit whole. `left(120)` counts
        // UTF-16 units, two for each emoji.
        QTest::newRow("four-byte characters stay whole") << emoji << emoji.left(120);
        // The extension alone is over the limit, so the name is cut at its end like one without an
        // extension: 2 + 239 = 241.
        QTest::newRow("an extension too long to keep") << QStringLiteral("a.") + QString(300, u'x')
                                                       << QStringLiteral("a.") + QString(239, u'x');
        // The cut at 241 bytes would leave the blank last, so it is trimmed once more and 240
        // remain.
        QTest::newRow("a cut that ends at a space") << QString(240, u'a') + QStringLiteral(" bbbb")
                                                   << QString(240, u'a');
        // A dot in first place doesn't start an extension; otherwise the whole name would count as
        // one.
        QTest::newRow("hidden name without extension") << QStringLiteral(".") + QString(300, u'h')
                                                       << QStringLiteral(".") + QString(240, u'h');
        // The underscore goes in before the length is measured: 18 characters of prefix and 223 of
        // the rest make 241.
        QTest::newRow("long partial-save name") << QStringLiteral(".corvane-partial-") + QString(300, u'f')
                                                << QStringLiteral("_.corvane-partial-") + QString(223, u'f');
    }

    void longNamesAreCutAtACharacterKeepingTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The namespace is spelled out because the test method of the same name would otherwise be
        // found first.
        const QString cleaned = corvane::sanitizeFileName(name);
        QCOMPARE(cleaned, expected);
        // Measured in UTF-8 bytes, since QString's own size counts UTF-16 units and would
        // understate Hangul.
        QVERIFY(cleaned.toUtf8().size() <= 241);
    }

    // Both kinds of slash separate on any platform, and an empty last piece gives the fallback
    // name.
    void fileNameFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain path") << "/save/1765875900000-report.pdf" << "1765875900000-report.pdf";
        QTest::newRow("trailing slash") << "/save/folder/" << "received.bin";
        QTest::newRow("backslashes") << "C:\\Users\\me\\photo.jpg" << "photo.jpg";
        QTest::newRow("trailing backslash") << "C:\\Users\\" << "received.bin";
        QTest::newRow("mixed separators") << "a/b\\c.txt" << "c.txt";
        QTest::newRow("bare name") << "name" << "name";
        QTest::newRow("empty") << "" << "received.bin";
    }

    void fileNameFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(corvane::fileNameFromPath(path), expected);
    }

    void isIgnoredSystemFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("metadata folder path") << "__MACOSX/._photo.jpg" << true;
        QTest::newRow("backslash path to .DS_Store") << "photos\\2024\\.DS_Store" << true;
        QTest::newRow("resource fork") << "._x" << true;
        QTest::newRow("__MACOSX alone") << "__MACOSX" << true;
        // Empty pieces between and after separators are skipped, so `__MACOSX` is still found.
        QTest::newRow("runs of separators") << "a//\\\\__MACOSX//" << true;
        QTest::newRow("ordinary path") << "docs/report.pdf" << false;
        QTest::newRow("small letters") << ".ds_store" << false;
        // The leading blank makes this a different name, as pieces are compared as they stand.
        QTest::newRow("compared untrimmed") << " .DS_Store" << false;
        QTest::newRow("blank pieces dropped") << "  / \\ " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot underscore inside") << "a._b" << false;
    }

    void isIgnoredSystemFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, ignored);
        QCOMPARE(corvane::isIgnoredSystemFile(name), ignored);
    }

    void scanListsPlainFilesInCodeUnitOrder()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        // The expected order follows from the first characters: `.` is 0x2E, `A` 0x41 and `b`
        // 0x62. The other four names are system or temporary files.
        for (const char *name : {"b.txt", "A.txt", ".hidden", ".DS_Store", "._b.txt", ".corvane-write-test-1",
                                 ".corvane-partial-1f2e3d"})
            touch(folder + QLatin1Char('/') + QLatin1String(name));
        // Neither the subfolder nor the file inside it may show up: the scan lists one level and
        // only files.
        QVERIFY(QDir(folder).mkpath(QStringLiteral("subfolder/deeper")));
        touch(folder + QStringLiteral("/subfolder/inner.txt"));

        QCOMPARE(scanFolderFileList(folder), (QStringList{folder + QStringLiteral("/.hidden"), folder + QStringLiteral("/A.txt"),
                                                          folder + QStringLiteral("/b.txt")}));
    }

    void scanOrderIsByUtf16CodeUnits()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        // U+FF21 sorts after the surrogate pair of U+1F600 by code unit, before it by code point.
        const QStringList names{QStringLiteral("a"), QStringLiteral("a.txt"), QStringLiteral("\U0001F600.txt"),
                                QStringLiteral("\uFF21.txt"), QStringLiteral("B.txt")};
        for (const QString &name : names)
            touch(folder + QLatin1Char('/') + name);
        // `a` comes before `a.txt` because a string sorts before its own extensions, and `B`
        // (0x42) before `a` (0x61), which a locale-aware sort would turn round.
        QStringList expected;
        for (const QString &name : {QStringLiteral("B.txt"), QStringLiteral("a"), QStringLiteral("a.txt"),
                                    QStringLiteral("\U0001F600.txt"), QStringLiteral("\uFF21.txt")})
            expected << folder + QLatin1Char('/') + name;
        QCOMPARE(scanFolderFileList(folder), expected);
    }

    void scanFollowsLinksToFilesOnly()
    {
        QTemporaryDir dir;
        // The targets live in a second folder, so that only the links can appear in the scanned
        // one.
        QTemporaryDir elsewhere;
        const QString folder = dir.path();
        touch(elsewhere.path() + QStringLiteral("/target.txt"));
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/target.txt"), folder + QStringLiteral("/link-to-file")));
        QVERIFY(QFile::link(elsewhere.path(), folder + QStringLiteral("/link-to-folder")));
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/missing.txt"), folder + QStringLiteral("/broken-link")));
        // The link's own name decides whether it is ignored, even though its target has an
        // ordinary name.
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/target.txt"), folder + QStringLiteral("/._linked-metadata")));

        QCOMPARE(scanFolderFileList(folder), QStringList{folder + QStringLiteral("/link-to-file")});
    }

    void scanOfMissingFolderIsEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(scanFolderFileList(dir.path() + QStringLiteral("/missing")).isEmpty());
        // A path that names a file instead of a folder also gives an empty list.
        touch(dir.path() + QStringLiteral("/plain-file"));
        QVERIFY(scanFolderFileList(dir.path() + QStringLiteral("/plain-file")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(FolderNamesTest)
#include "test_folder_names.moc"
