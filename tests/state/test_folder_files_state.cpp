/*
 * Checks the list of files in the save folder and the ticks on it against real files on disk. Each
 * test builds its own AppFixture, puts empty files in place, runs an asynchronous refresh to its
 * end, and then compares files() and selected(). The list changes through refresh, add, addFiles
 * or a newly picked folder, so a change made directly on disk stays unseen until one of these has
 * run. Two tests build a separate FolderFiles with a listing function of their own, to count
 * listings or to hold one back. The sweep of old partial saves is driven by moving the fixture's
 * clock.
 */
#include "app_fixture.h"

#include "app/application.h"
#include "storage/folder_scan.h"
#include "services/folder/folder_files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Runs task to its end.
bool finish(QCoro::Task<> task)
{
    // The flag is shared because the callback may run after this function has given up waiting and
    // returned; a local bool would be gone by then.
    auto done = std::make_shared<bool>(false);
    task.then([done] { *done = true; });
    return waitFor([done] { return *done; });
}

// Returns the paths in the order of names, unsorted. A file that can't be opened is left out, so a
// comparison with the result then fails on its size. An existing file of the same name is emptied.
QStringList makeFiles(const QString &folder, const QStringList &names)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            paths << file.fileName();
    }
    return paths;
}

// Drops whatever ensure() yields, so that callers have a plain Task<> to wait for. The coroutine
// keeps just the pointer, so the folder must outlive the task.
QCoro::Task<> prepare(SaveFolder *folder)
{
    co_await folder->ensure();
}

// An empty file last written two hours ago.
QString staleFile(const QString &path)
{
    QFile file(path);
    // setFileTime needs an open file, hence the order of the two calls. The age is counted from
    // the system clock, not from the fixture's. An empty result means that one of the two steps
    // failed.
    if (!file.open(QIODevice::WriteOnly) || !file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime))
        return {};
    return path;
}

// A loaded application whose save folder holds the given files, listed.
Application &loadedWithFiles(AppFixture &fixture, const QStringList &names)
{
    // The files are written after loading, so the explicit refresh below is what brings them into
    // the list. The application belongs to the fixture, which must outlive the returned reference.
    Application &state = fixture.startLoaded();
    makeFiles(*state.saveFolder().path(), names);
    finish(state.folderFiles().refresh());
    return state;
}

} // namespace

class FolderFilesStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectAllThenAFileDeletedElsewhere()
    {
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        // A copy, so that the old order can still be compared once the list has changed.
        const QStringList listed = state.folderFiles().files();
        QCOMPARE(listed.size(), 3);

        state.folderFiles().selectAll();
        QCOMPARE(state.folderFiles().selected(), listed);
        QVERIFY(QFile::remove(listed[1]));
        // Until the next refresh the vanished file stays listed and selected.
        QCOMPARE(state.folderFiles().selected().size(), 3);

        QVERIFY(finish(state.folderFiles().refresh()));
        // b.txt goes from both lists and the rest keep their order: a, b, c becomes a, c.
        QCOMPARE(state.folderFiles().files(), (QStringList{listed[0], listed[2]}));
        QCOMPARE(state.folderFiles().selected(), (QStringList{listed[0], listed[2]}));
    }

    // Files from elsewhere join after the folder's own, ticked, shown with
    // their folder, and stay through refreshes; nothing is copied there.
    void filesFromOutsideTheFolder()
    {
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {QStringLiteral("a.txt")});
        FolderFiles &files = state.folderFiles();
        const QString inside = files.files().constFirst();
        QTemporaryDir elsewhere;
        const QStringList outside = makeFiles(elsewhere.path(), {QStringLiteral("x.pdf"), QStringLiteral("y.pdf")});

        // Mixes every case: y.pdf, a folder, a relative path, the already listed a.txt, x.pdf, and
        // y.pdf again. The result keeps the given order and drops the repeat, which leaves y, a,
        // x.
        const QStringList given{outside[1], elsewhere.path(), QStringLiteral("relative.txt"), inside, outside[0], outside[1]};
        QCOMPARE(files.addFiles(given), (QStringList{outside[1], inside, outside[0]})); // no folder, no relative path
        // The folder's own file stays first, and the outside ones follow as given, y before x, not
        // by name. The selection below follows the given order instead, with a.txt in the middle.
        QCOMPARE(files.files(), (QStringList{inside, outside[1], outside[0]}));
        QCOMPARE(files.selected(), (QStringList{outside[1], inside, outside[0]}));
        const QString shownFolder = QDir::toNativeSeparators(elsewhere.path());
        QCOMPARE(files.entries(), (QList<SendListEntry>{{inside, QString()}, {outside[1], shownFolder}, {outside[0], shownFolder}}));

        // Unticking doesn't unlist: x.pdf must still be there after the refresh, without its tick.
        files.toggle(outside[0], false);
        QVERIFY(finish(files.refresh()));
        QCOMPARE(files.files(), (QStringList{inside, outside[1], outside[0]}));
        QCOMPARE(files.selected(), (QStringList{outside[1], inside}));
        QCOMPARE(QDir(*state.saveFolder().path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
    }

    void refreshKeepsSelectionOfFilesStillListed()
    {
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        const QString b = state.folderFiles().files()[1];
        state.folderFiles().toggle(b, true);
        // By name this one comes before a.txt, so a selection remembered by position would now
        // point at another file. Remembered by path, b.txt stays selected.
        makeFiles(*state.saveFolder().path(), {QStringLiteral("0-new.txt")});
        QVERIFY(finish(state.folderFiles().refresh()));
        QCOMPARE(state.folderFiles().files().size(), 3);
        QCOMPARE(state.folderFiles().selected(), QStringList{b});
    }

    void choosingAnotherFolderEmptiesTheSelection()
    {
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        state.folderFiles().selectAll();
        QCOMPARE(state.folderFiles().selected().size(), 2);

        const QString other = fixture.root.path() + QStringLiteral("/other");
        // Same names as before, different folder: nothing may stay selected.
        const QStringList otherFiles = makeFiles(other, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        fixture.folderPicker.answer = other;
        // No refresh follows: once the pick's task has ended, the new folder must already be
        // listed and the old ticks gone.
        QVERIFY(finish(state.folderChoice().pick()));
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(other));
        QCOMPARE(state.folderFiles().files(), otherFiles);
        QVERIFY(state.folderFiles().selected().isEmpty());
    }

    void toggling()
    {
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        const QString a = state.folderFiles().files()[0];
        const QString b = state.folderFiles().files()[1];
        const QString c = state.folderFiles().files()[2];

        // The selection keeps the order of ticking, not that of the list: c, then a.
        state.folderFiles().toggle(c, true);
        state.folderFiles().toggle(a, true);
        state.folderFiles().toggle(c, true); // already there: no duplicate, order kept
        QCOMPARE(state.folderFiles().selected(), (QStringList{c, a}));

        state.folderFiles().toggle(b, false); // not selected: nothing changes
        QCOMPARE(state.folderFiles().selected(), (QStringList{c, a}));

        // Only listed files can be selected.
        state.folderFiles().toggle(fixture.root.path() + QStringLiteral("/elsewhere.txt"), true);
        QCOMPARE(state.folderFiles().selected(), (QStringList{c, a}));

        state.folderFiles().toggle(c, false);
        QCOMPARE(state.folderFiles().selected(), QStringList{a});

        state.folderFiles().selectAll(); // in list order, whatever was selected before
        QCOMPARE(state.folderFiles().selected(), (QStringList{a, b, c}));
        state.folderFiles().clearSelection();
        QVERIFY(state.folderFiles().selected().isEmpty());
    }

    void missingSaveFolderGivesAnEmptyList()
    {
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {QStringLiteral("a.txt")});
        state.folderFiles().selectAll();
        const QString folder = *state.saveFolder().path();
        QVERIFY(QDir(folder).removeRecursively());

        // A folder that is gone counts as empty: the refresh still ends normally, and the chosen
        // path stays as it was.
        QVERIFY(finish(state.folderFiles().refresh()));
        QVERIFY(state.folderFiles().files().isEmpty());
        QVERIFY(state.folderFiles().selected().isEmpty());
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(folder));
    }

    void aSavedFileJoinsInItsPlaceWithoutAListing()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        const QString folder = *state.saveFolder().path();
        // Atomic because the listing function runs on another thread than the test.
        std::atomic<int> listings = 0;
        FolderFiles files(state.saveFolder(), [&listings](const QString &listed) {
            ++listings;
            return scanFolderFileList(listed);
        });
        const QStringList listed = makeFiles(folder, {QStringLiteral("a.txt"), QStringLiteral("c.txt")});
        QVERIFY(finish(files.refresh()));
        QCOMPARE(listings, 1);

        const QStringList saved = makeFiles(folder, {QStringLiteral("b.txt"), QStringLiteral(".corvane-partial-0000abcd")});
        // b.txt goes between a.txt and c.txt, the partial save is refused, and the second b.txt
        // adds no duplicate. The count of listings must stay at 1 through all three.
        for (const QString &path : {saved[0], saved[1], saved[0]})
            QVERIFY(finish(files.add(path)));
        QCOMPARE(files.files(), (QStringList{listed[0], saved[0], listed[1]}));
        QCOMPARE(listings, 1);

        // A save into the temporary folder standing in: the save folder is listed again.
        QVERIFY(finish(files.add(fixture.temporary() + QStringLiteral("/Corvane/x.txt"))));
        QCOMPARE(listings, 2);
    }

    // The listing at load can still run when the user refreshes; finishing
    // last, it must not bring back the older list and drop the new selection.
    void anEarlierListingFinishingLastChangesNothing()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        const QString folder = *state.saveFolder().path();
        QSemaphore firstMayFinish;
        std::atomic<int> listings = 0;
        FolderFiles files(state.saveFolder(), [&](const QString &listed) {
            const QStringList found = scanFolderFileList(listed);
            // The count rises after the scan, so a count of 1 tells the test that the empty folder
            // has been read. Just the first call waits here; later ones return at once.
            if (++listings == 1)
                firstMayFinish.acquire();
            return found;
        });
        // A failed check leaves the function early, and the held listing would then wait for good.
        // Declared after files, the guard runs before files is destroyed. On the normal path it
        // releases once more than needed, which wakes nobody.
        const auto releaseFirst = qScopeGuard([&] { firstMayFinish.release(); });
        // A QCoro task starts when it is called, so the listing is under way before anything waits
        // for it.
        QCoro::Task<> first = files.refresh(); // lists the empty folder, then waits
        QVERIFY(waitFor([&] { return listings == 1; }));

        const QStringList made = makeFiles(folder, {QStringLiteral("a.txt")});
        QVERIFY(finish(files.refresh()));
        files.selectAll();
        firstMayFinish.release();
        // The older listing now delivers its empty result, which must be dropped in favour of the
        // newer one.
        QVERIFY(finish(std::move(first)));
        QCOMPARE(files.files(), made);
        QCOMPARE(files.selected(), made);
    }

    void stalePartialSavesAreSweptWhenTheFolderIsFirstPreparedThenHourly()
    {
        AppFixture fixture;
        const QString folder = fixture.home() + QStringLiteral("/Documents/Corvane");
        QVERIFY(QDir().mkpath(folder));
        // Must exist before the application starts, since loading is what first prepares the
        // folder.
        const QString atStart = staleFile(folder + QStringLiteral("/.corvane-partial-00000001"));
        QVERIFY(!atStart.isEmpty());
        Application &state = fixture.startLoaded();
        QCOMPARE(*state.saveFolder().path(), folder);
        // Nothing here waits for the sweep at start, so the check is repeated until the file has
        // gone.
        QTRY_VERIFY(!QFile::exists(atStart));

        const QString later = staleFile(folder + QStringLiteral("/.corvane-partial-00000002"));
        // 59 minutes after the start is too early for the next sweep; the 60 seconds added below
        // complete the hour and make it due.
        fixture.clock.now = fixture.clock.now.addSecs(59 * 60);
        QVERIFY(finishes(prepare(&state.saveFolder())));
        QVERIFY(QFile::exists(later)); // each file that arrives prepares the folder: no sweep each time

        fixture.clock.now = fixture.clock.now.addSecs(60);
        QVERIFY(finishes(prepare(&state.saveFolder())));
        QVERIFY(!QFile::exists(later));
    }

    void listsSavesOfTheSaveFolderOnlyOnceFinished()
    {
        // A file being received must not be offered for sending half-written.
        AppFixture fixture;
        Application &state = loadedWithFiles(fixture, {});
        // Both files are really in the folder, so an empty list means that their names were
        // filtered out.
        makeFiles(*state.saveFolder().path(), {QStringLiteral(".corvane-partial-0123abcd"), QStringLiteral(".corvane-write-test-17")});
        QVERIFY(finish(state.folderFiles().refresh()));
        QVERIFY(state.folderFiles().files().isEmpty());
    }
};

// A QCoreApplication gives the event loop that the tasks need, without a display. The moc include
// is needed because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(FolderFilesStateTest)
#include "test_folder_files_state.moc"
