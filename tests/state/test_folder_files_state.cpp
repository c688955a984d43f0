#include "page_fixture.h"

#include "pages/receiver_home_page/receiver_home_page_state.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Runs task to its end.
bool finish(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    task.then([done] { *done = true; });
    return waitFor([done] { return *done; });
}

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

// A loaded page state whose save folder holds the given files, listed.
ReceiverHomePageState &loadedWithFiles(PageFixture &fixture, const QStringList &names)
{
    ReceiverHomePageState &state = fixture.mountLoaded();
    makeFiles(*state.saveFolderPath, names);
    finish(state.refreshFolderFiles());
    return state;
}

} // namespace

class FolderFilesStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectAllThenAFileDeletedElsewhere()
    {
        PageFixture fixture;
        ReceiverHomePageState &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        const QStringList listed = state.folderFiles;
        QCOMPARE(listed.size(), 3);

        state.selectAllFiles();
        QCOMPARE(state.selectedFilePaths, listed);
        QVERIFY(QFile::remove(listed[1]));
        // Until the next refresh the vanished file stays listed and selected.
        QCOMPARE(state.selectedFilePaths.size(), 3);

        QVERIFY(finish(state.refreshFolderFiles()));
        QCOMPARE(state.folderFiles, (QStringList{listed[0], listed[2]}));
        QCOMPARE(state.selectedFilePaths, (QStringList{listed[0], listed[2]}));
    }

    void refreshKeepsSelectionOfFilesStillListed()
    {
        PageFixture fixture;
        ReceiverHomePageState &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        const QString b = state.folderFiles[1];
        state.toggleFileSelection(b, true);
        makeFiles(*state.saveFolderPath, {QStringLiteral("0-new.txt")});
        QVERIFY(finish(state.refreshFolderFiles()));
        QCOMPARE(state.folderFiles.size(), 3);
        QCOMPARE(state.selectedFilePaths, QStringList{b});
    }

    void choosingAnotherFolderEmptiesTheSelection()
    {
        PageFixture fixture;
        ReceiverHomePageState &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        state.selectAllFiles();
        QCOMPARE(state.selectedFilePaths.size(), 2);

        const QString other = fixture.root.path() + QStringLiteral("/other");
        // Same names as before, different folder: nothing may stay selected.
        const QStringList otherFiles = makeFiles(other, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        fixture.folderPicker.answer = other;
        QVERIFY(finish(state.pickSaveFolder()));
        QCOMPARE(state.saveFolderPath, std::optional<QString>(other));
        QCOMPARE(state.folderFiles, otherFiles);
        QVERIFY(state.selectedFilePaths.isEmpty());
    }

    void toggling()
    {
        PageFixture fixture;
        ReceiverHomePageState &state = loadedWithFiles(fixture, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        const QString a = state.folderFiles[0];
        const QString b = state.folderFiles[1];
        const QString c = state.folderFiles[2];

        state.toggleFileSelection(c, true);
        state.toggleFileSelection(a, true);
        state.toggleFileSelection(c, true); // already there: no duplicate, order kept
        QCOMPARE(state.selectedFilePaths, (QStringList{c, a}));

        state.toggleFileSelection(b, false); // not selected: nothing changes
        QCOMPARE(state.selectedFilePaths, (QStringList{c, a}));

        // Only listed files can be selected.
        state.toggleFileSelection(fixture.root.path() + QStringLiteral("/elsewhere.txt"), true);
        QCOMPARE(state.selectedFilePaths, (QStringList{c, a}));

        state.toggleFileSelection(c, false);
        QCOMPARE(state.selectedFilePaths, QStringList{a});

        state.selectAllFiles(); // in list order, whatever was selected before
        QCOMPARE(state.selectedFilePaths, (QStringList{a, b, c}));
        state.clearFileSelection();
        QVERIFY(state.selectedFilePaths.isEmpty());
    }

    void missingSaveFolderGivesAnEmptyList()
    {
        PageFixture fixture;
        ReceiverHomePageState &state = loadedWithFiles(fixture, {QStringLiteral("a.txt")});
        state.selectAllFiles();
        const QString folder = *state.saveFolderPath;
        QVERIFY(QDir(folder).removeRecursively());

        QVERIFY(finish(state.refreshFolderFiles()));
        QVERIFY(state.folderFiles.isEmpty());
        QVERIFY(state.selectedFilePaths.isEmpty());
        QCOMPARE(state.saveFolderPath, std::optional<QString>(folder));
    }

    void listsSavesOfTheSaveFolderOnlyOnceFinished()
    {
        // A file being received must not be offered for sending half-written.
        PageFixture fixture;
        ReceiverHomePageState &state = loadedWithFiles(fixture, {});
        makeFiles(*state.saveFolderPath, {QStringLiteral(".corvane-partial-0123abcd"), QStringLiteral(".corvane-write-test-17")});
        QVERIFY(finish(state.refreshFolderFiles()));
        QVERIFY(state.folderFiles.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FolderFilesStateTest)
#include "test_folder_files_state.moc"
