/*
 * Checks saving into a folder, both in one call with saveFile and piece by piece with
 * StreamingSave, on real temporary directories. A file is written under a hidden partial name and
 * gets its final name at commit; a taken name leads to a prefix made of the clock's milliseconds,
 * counted up until one is free. The failure tests share one pattern: provoke the error, expect
 * FileSystemError, then list the folder to prove that nothing was left or overwritten. The clock
 * is passed in, so the prefixed names can be predicted exactly.
 */
#include "fakes.h"
#include "file_size_limit.h"
#include "app_fixture.h"

#include "storage/file_names.h"
#include "storage/file_saver.h"
#include "storage/folder_scan.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <latch>
#include <optional>
#include <thread>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A failed check returns from this helper only: the calling test is marked as failed but runs on.
void write(const QString &path, const QByteArray &bytes)
{
    // Closed on return, so the bytes are on disk before the caller goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything in folder, hidden entries included.
QStringList entries(const QString &folder)
{
    // Hidden brings in the partial files, whose names start with a dot, and System brings in links
    // whose target is missing. Sorting by name makes the lists comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A clock safe to read from many threads at once.
class ConstantClock final : public Clock
{
public:
    // All three readings give the same instant, so parallel saves compete for the same prefixed
    // names.
    QDateTime localNow() const override { return QDateTime::fromMSecsSinceEpoch(kMilliseconds); }
    qint64 millisecondsSinceEpoch() const override { return kMilliseconds; }
    qint64 microsecondsSinceEpoch() const override { return kMilliseconds * 1000; }
    static constexpr qint64 kMilliseconds = 1765875900123;
};

// The expected collision name, where step is how many prefixed names were already taken. With
// ConstantClock, step 2 and same.bin it is 1765875900125-same.bin.
QString prefixed(const Clock &clock, qint64 step, const QString &name)
{
    return QString::number(clock.millisecondsSinceEpoch() + step) + QLatin1Char('-') + name;
}

} // namespace

class FileSaverTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freeNameIsUsedAsIs()
    {
        QTemporaryDir dir;
        FakeClock clock;
        const SavedFile saved = saveFile(dir.path(), QStringLiteral("photo.jpg"), "jpeg bytes", clock);
        QCOMPARE(saved.path, dir.path() + QStringLiteral("/photo.jpg"));
        QCOMPARE(saved.size, qint64(10));
        QCOMPARE(fileContent(saved.path), QByteArray("jpeg bytes"));
        // The single entry also shows that no partial file remains.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("photo.jpg")});
    }

    void secondFileOfTheSameNameGetsThePrefix()
    {
        QTemporaryDir dir;
        FakeClock clock;
        saveFile(dir.path(), QStringLiteral("report.pdf"), "first", clock);
        const SavedFile second = saveFile(dir.path(), QStringLiteral("report.pdf"), "second", clock);
        const QString expectedName = prefixed(clock, 0, QStringLiteral("report.pdf"));
        QCOMPARE(fileNameFromPath(second.path), expectedName);
        QCOMPARE(fileContent(dir.path() + QStringLiteral("/report.pdf")), QByteArray("first"));
        QCOMPARE(fileContent(second.path), QByteArray("second"));
        // The prefixed name comes first because digits sort before letters.
        QCOMPARE(entries(dir.path()), (QStringList{expectedName, QStringLiteral("report.pdf")}));
    }

    void takenPrefixedNameIsKeptAndTheMillisecondsStep()
    {
        QTemporaryDir dir;
        FakeClock clock; // stands still: every save sees the same milliseconds
        write(dir.path() + QStringLiteral("/report.pdf"), "original");
        write(dir.path() + QLatin1Char('/') + prefixed(clock, 0, QStringLiteral("report.pdf")), "earlier copy");
        // Something that is not a file holding a prefixed name is stepped over as well.
        QVERIFY(QDir(dir.path()).mkdir(prefixed(clock, 1, QStringLiteral("report.pdf"))));

        // The plain name, the prefix at +0 (a file) and at +1 (a folder) are all taken, so the
        // save must land on +2.
        const SavedFile saved = saveFile(dir.path(), QStringLiteral("report.pdf"), "newest", clock);
        QCOMPARE(fileNameFromPath(saved.path), prefixed(clock, 2, QStringLiteral("report.pdf")));
        QCOMPARE(fileContent(saved.path), QByteArray("newest"));
        QCOMPARE(fileContent(dir.path() + QStringLiteral("/report.pdf")), QByteArray("original"));
        QCOMPARE(fileContent(dir.path() + QLatin1Char('/') + prefixed(clock, 0, QStringLiteral("report.pdf"))),
                 QByteArray("earlier copy"));
    }

    void linkHoldingTheNameCountsAsTaken()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        FakeClock clock;
        write(elsewhere.path() + QStringLiteral("/target"), "linked");
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/target"), dir.path() + QStringLiteral("/a.txt")));
        // A dangling link: QFile::exists follows links and would report this name as free, so the
        // save has to notice the link itself.
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/missing"), dir.path() + QStringLiteral("/b.txt")));

        QCOMPARE(fileNameFromPath(saveFile(dir.path(), QStringLiteral("a.txt"), "new a", clock).path),
                 prefixed(clock, 0, QStringLiteral("a.txt")));
        QCOMPARE(fileNameFromPath(saveFile(dir.path(), QStringLiteral("b.txt"), "new b", clock).path),
                 prefixed(clock, 0, QStringLiteral("b.txt")));
        // Writing through the first link would change the target, and through the second would
        // create the missing file; neither may happen.
        QCOMPARE(fileContent(elsewhere.path() + QStringLiteral("/target")), QByteArray("linked"));
        QVERIFY(!QFile::exists(elsewhere.path() + QStringLiteral("/missing")));
    }

    void alwaysPrefixPrefixesAFreeName()
    {
        QTemporaryDir dir;
        FakeClock clock;
        // The last argument asks for the prefix even though the name is free, starting at step 0.
        const SavedFile saved = saveFile(dir.path(), QStringLiteral("photo.jpg"), "x", clock, true);
        QCOMPARE(fileNameFromPath(saved.path), prefixed(clock, 0, QStringLiteral("photo.jpg")));
    }

    // A folder under the wanted name is an error and not a collision, unlike a folder under a
    // prefixed name, which is stepped over. The names . and .. are folders already, so those rows
    // create none.
    void folderHoldingTheNameMakesTheSaveFail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("makeFolder");
        QTest::newRow("folder named report.pdf") << "report.pdf" << true;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot") << "." << false;
    }

    void folderHoldingTheNameMakesTheSaveFail()
    {
        QFETCH(QString, name);
        QFETCH(bool, makeFolder);
        QTemporaryDir dir;
        FakeClock clock;
        // One level down, so that .. leads to dir itself, where a stray file would be noticed too.
        const QString folder = dir.path() + QStringLiteral("/save");
        QVERIFY(QDir().mkpath(folder));
        if (makeFolder)
            QVERIFY(QDir(folder).mkdir(name));
        const QStringList before = entries(folder);
        QVERIFY_THROWS_EXCEPTION(FileSystemError, saveFile(folder, name, "bytes", clock));
        QCOMPARE(entries(folder), before); // no prefixed copy, no temporary file
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("save")});
    }

    void missingFolderFails()
    {
        QTemporaryDir dir;
        FakeClock clock;
        // Saving does not create the folder, and the parent must stay empty.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, saveFile(dir.path() + QStringLiteral("/gone"), QStringLiteral("a"), "x", clock));
        QVERIFY(entries(dir.path()).isEmpty());
    }

    void streamedFileIsHiddenUntilCommitted()
    {
        QTemporaryDir dir;
        FakeClock clock;
        StreamingSave save(dir.path(), QStringLiteral("movie.mp4"), clock);
        save.append("part one, ");
        // An empty piece is accepted and adds nothing: 10 + 8 = 18 bytes.
        save.append(QByteArray());
        save.append("part two");
        QCOMPARE(save.written(), qint64(18));
        const QStringList during = entries(dir.path());
        QCOMPARE(during.size(), 1);
        QVERIFY(during.first().startsWith(QLatin1String(kPartialFilePrefix)));
        // The app's own folder listing must skip the unfinished file.
        QVERIFY(scanFolderFileList(dir.path()).isEmpty());

        const SavedFile saved = save.commit();
        QCOMPARE(saved.path, dir.path() + QStringLiteral("/movie.mp4"));
        QCOMPARE(saved.size, qint64(18));
        QCOMPARE(fileContent(saved.path), QByteArray("part one, part two"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("movie.mp4")});
        // A commit closes the save for good: further calls throw and leave the finished file as it
        // was.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, save.append("late"));
        QVERIFY_THROWS_EXCEPTION(FileSystemError, save.commit());
        QCOMPARE(fileContent(saved.path), QByteArray("part one, part two"));
    }

    void twentySavesOfOneNameStartedTogether()
    {
        QTemporaryDir dir;
        FakeClock clock;
        // All twenty are open at once under one target name, so each needs a partial file of its
        // own. Appending in turns would mix the contents if two shared one.
        std::vector<std::unique_ptr<StreamingSave>> saves;
        for (int i = 0; i < 20; ++i)
            saves.push_back(std::make_unique<StreamingSave>(dir.path(), QStringLiteral("same.bin"), clock));
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 20; ++i)
                saves[i]->append(QByteArray::number(i) + ':' + QByteArray::number(round) + ';');
        QSet<QString> paths;
        // Committed in the reverse of the opening order, so a commit may not rely on earlier saves
        // having finished.
        for (int i = 19; i >= 0; --i) {
            const SavedFile saved = saves[i]->commit();
            paths.insert(saved.path);
            const QByteArray n = QByteArray::number(i);
            // For i = 7 the content is 7:0;7:1;7:2; with no piece from another save.
            QCOMPARE(fileContent(saved.path), n + ":0;" + n + ":1;" + n + ":2;");
        }
        QCOMPARE(paths.size(), 20);
        QCOMPARE(entries(dir.path()).size(), 20);
    }

    void twentySavesOfOneNameFromParallelThreads()
    {
        QTemporaryDir dir;
        ConstantClock clock;
        // Holds every thread until the twentieth arrives, so that the saves really overlap.
        std::latch start(20);
        // Sized up front: each thread writes only its own slot, so no lock is needed and nothing
        // is reallocated.
        std::vector<std::optional<SavedFile>> results(20);
        std::vector<std::thread> threads;
        for (int i = 0; i < 20; ++i) {
            // The index is copied because the loop changes it while threads run; the rest is
            // captured by reference and outlives them thanks to the joins.
            threads.emplace_back([&, i] {
                // Length and letter both depend on i, from 4096 times 'a' to 4115 times 't', so
                // mixed or cut contents show up.
                const QByteArray bytes = QByteArray(4096 + i, char('a' + i));
                start.arrive_and_wait();
                // An exception leaving a thread would end the whole program. Swallowed, it leaves
                // the slot empty, which the check after the joins reports with its index.
                try {
                    results[i] = saveFile(dir.path(), QStringLiteral("same.bin"), bytes, clock);
                } catch (...) {
                }
            });
        }
        // Join before any check: a failing QVERIFY returns from the slot, and destroying a vector
        // of running threads would terminate the program.
        for (std::thread &thread : threads)
            thread.join();
        QSet<QString> paths;
        for (int i = 0; i < 20; ++i) {
            QVERIFY2(results[i].has_value(), qPrintable(QString::number(i)));
            paths.insert(results[i]->path);
            QCOMPARE(fileContent(results[i]->path), QByteArray(4096 + i, char('a' + i)));
        }
        QCOMPARE(paths.size(), 20);
        QSet<QString> expected{dir.path() + QStringLiteral("/same.bin")};
        // The plain name plus steps 0 to 18 make twenty. Comparing the whole set shows that no
        // step was skipped.
        for (int step = 0; step < 19; ++step)
            expected.insert(dir.path() + QLatin1Char('/') + prefixed(clock, step, QStringLiteral("same.bin")));
        QCOMPARE(paths, expected);
        QCOMPARE(entries(dir.path()).size(), 20);
    }

    void droppedOrAbortedStreamLeavesNothing()
    {
        QTemporaryDir dir;
        FakeClock clock;
        {
            // Leaving the block without a commit destroys the save, which must remove its partial
            // file.
            StreamingSave save(dir.path(), QStringLiteral("a.bin"), clock);
            save.append(QByteArray(100000, 'x'));
        }
        QVERIFY(entries(dir.path()).isEmpty());

        StreamingSave save(dir.path(), QStringLiteral("b.bin"), clock);
        save.append(QByteArray(100000, 'y'));
        // Here the object is still alive, so abort() itself has to clean up, and a later commit
        // must not bring the file back.
        save.abort();
        QVERIFY(entries(dir.path()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(FileSystemError, save.commit());
        QVERIFY(entries(dir.path()).isEmpty());
    }

    void writeFailingHalfWayLeavesNothing()
    {
        QTemporaryDir dir;
        FakeClock clock;
        write(dir.path() + QStringLiteral("/big.bin"), "keep me");
        StreamingSave save(dir.path(), QStringLiteral("big.bin"), clock);
        bool failed = false;
        {
            // The limit is 65536 bytes: sixteen pieces make 64000, and the seventeenth would take
            // the total to 68000. It lives in its own block, so it is gone before the checks
            // below.
            FileSizeLimit limit(64 * 1024); // the disk "fills up" at 64 KiB
            try {
                for (int i = 0; i < 100 && !failed; ++i)
                    save.append(QByteArray(4000, 'z'));
            } catch (const FileSystemError &error) {
                failed = true;
                QVERIFY2(error.text().contains(QStringLiteral("Cannot write file")), qPrintable(error.text()));
            }
        }
        // Without this the test would also pass if the limit had never taken effect.
        QVERIFY(failed);
        // The save object still exists here, so the failed append must have removed the partial
        // file without waiting for the destructor.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("big.bin")});
        QCOMPARE(fileContent(dir.path() + QStringLiteral("/big.bin")), QByteArray("keep me"));
        // A broken save stays broken: it must not put a truncated file in place or touch the
        // existing big.bin.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, save.commit());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("big.bin")});
    }

    void wholeSaveTooBigLeavesNothing()
    {
        QTemporaryDir dir;
        FakeClock clock;
        FileSizeLimit limit(1024);
        // 5000 bytes against a limit of 1024, this time through the one-call save.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, saveFile(dir.path(), QStringLiteral("a.bin"), QByteArray(5000, 'a'), clock));
        QVERIFY(entries(dir.path()).isEmpty());
    }

    void folderVanishingMidWayLeavesNothing()
    {
        QTemporaryDir dir;
        FakeClock clock;
        const QString folder = dir.path() + QStringLiteral("/save");
        QVERIFY(QDir().mkpath(folder));
        StreamingSave save(folder, QStringLiteral("a.bin"), clock);
        save.append("half");
        QVERIFY(QDir(folder).removeRecursively());
        // The partial file went with the folder; commit has to fail rather than recreate either.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, save.commit());
        QVERIFY(entries(dir.path()).isEmpty());
    }

    void folderMovedMidWayLeavesNoTemporaryFileBehind()
    {
        QTemporaryDir dir;
        FakeClock clock;
        const QString folder = dir.path() + QStringLiteral("/save");
        const QString moved = dir.path() + QStringLiteral("/moved");
        QVERIFY(QDir().mkpath(folder));
        StreamingSave save(folder, QStringLiteral("a.bin"), clock);
        save.append("half");
        QVERIFY(QDir().rename(folder, moved));
        // The partial file moved along with the old folder, so removing it by its old path would
        // miss it. The commit must fail, clean up in the moved folder and put nothing in the new
        // one.
        QVERIFY(QDir().mkpath(folder)); // a new, different folder at the old path
        QVERIFY_THROWS_EXCEPTION(FileSystemError, save.commit());
        QVERIFY(entries(moved).isEmpty());
        QVERIFY(entries(folder).isEmpty());
    }

    void staleLeftoversOfOurOwnAreRemovedAndNothingElse()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString folder = dir.path();
        const QDateTime twoHoursAgo = QDateTime::currentDateTime().addSecs(-2 * 3600);
        // Sets the modification time back beyond the one-hour limit used below. ReadWrite is
        // needed since setFileTime wants an open file, and it keeps the content.
        const auto age = [&](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
        };
        // Only the first two qualify: the exact prefix followed by nothing but lowercase hex
        // digits. The others differ by an extension, other letters, an empty ending, a missing
        // dot, a capital or another prefix.
        for (const char *name : {".corvane-partial-1f2e3d4c5b6a7980", ".corvane-partial-0", ".corvane-partial-abc.txt",
                                 ".corvane-partial-XYZ", ".corvane-partial-", "corvane-partial-1f", ".Corvane-partial-1f",
                                 ".corvane-write-test-1", "report.pdf"}) {
            write(folder + QLatin1Char('/') + QLatin1String(name), "old");
            age(folder + QLatin1Char('/') + QLatin1String(name));
        }
        // The right name but just written, so its age must protect it: it could belong to a
        // running save.
        write(folder + QStringLiteral("/.corvane-partial-fe"), "being written now");
        QVERIFY(QDir(folder).mkdir(QStringLiteral(".corvane-partial-dd")));
        write(elsewhere.path() + QStringLiteral("/target"), "not ours");
        age(elsewhere.path() + QStringLiteral("/target"));
        // The link has a matching name and an old target, yet it is not a regular file and must
        // stay.
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/target"), folder + QStringLiteral("/.corvane-partial-ee")));

        removeStalePartialSaves(folder, std::chrono::hours(1));
        // Twelve entries were made and ten remain. The capital C sorts ahead of the lowercase
        // names.
        QCOMPARE(entries(folder), (QStringList{QStringLiteral(".Corvane-partial-1f"), QStringLiteral(".corvane-partial-"),
                                               QStringLiteral(".corvane-partial-XYZ"), QStringLiteral(".corvane-partial-abc.txt"),
                                               QStringLiteral(".corvane-partial-dd"), QStringLiteral(".corvane-partial-ee"),
                                               QStringLiteral(".corvane-partial-fe"), QStringLiteral(".corvane-write-test-1"),
                                               QStringLiteral("corvane-partial-1f"), QStringLiteral("report.pdf")}));
        QCOMPARE(fileContent(elsewhere.path() + QStringLiteral("/target")), QByteArray("not ours"));
    }

    // A cut name saves twice over: plain, then under the collision prefix.
    void longestCleanedNameSavesWithThePrefixToo()
    {
        QTemporaryDir dir;
        FakeClock clock;
        // Each of the 86 characters takes three bytes in UTF-8, so with .txt the name has 262
        // bytes, above the usual limit of 255. The cut must also leave room for a prefix such as
        // 1765875900123-, another 14 bytes, or the second save would fail.
        const QString name = sanitizeFileName(QString(86, QChar(0xD55C)) + QStringLiteral(".txt"));
        QCOMPARE(saveFile(dir.path(), name, "one", clock).path, dir.path() + QLatin1Char('/') + name);
        QCOMPARE(saveFile(dir.path(), name, "two", clock).path, dir.path() + QLatin1Char('/') + prefixed(clock, 0, name));
        QCOMPARE(entries(dir.path()).size(), 2);
    }
};

QTEST_GUILESS_MAIN(FileSaverTest)
#include "test_file_saver.moc"
