/*
 * Runs the application on a fixture of fakes (clock, preferences, environment, folder picker,
 * Bluetooth, network) and checks the state it then shows: the log, the stored settings, the save
 * folder, the language and the transfer progress. A test builds its own AppFixture, puts in place
 * what the load will read, starts the application, then compares its state objects with what the
 * fakes recorded. Work that ends later is polled with waitFor, so a check on its outcome has to
 * come after that wait. Many tests recognise a step by its log line; the log is newest first and
 * its texts are Korean unless another language was chosen.
 */
#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "app/application.h"
#include "core/bluetooth_config.h"
#include "storage/incoming_transfer.h"
#include "ui/page_model.h"
#include "platform/preferences.h"
#include "transfer/packets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Drops the time from the log lines so they compare without the clock: five characters of time and
// two spaces make 7, so "07:03  X" gives "X". The order stays newest first, so index 0 is the
// latest message and a higher index is an older one.
QStringList logMessages(const Application &state)
{
    QStringList messages;
    for (const QString &line : state.log().lines())
        messages << line.mid(7); // "HH:MM  "
    return messages;
}

// The names begin with a dot, so on Unix they are listed only with QDir::Hidden; without that flag
// the list would be empty there and the isEmpty() checks would prove nothing.
QStringList writeTestFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".corvane-write-test-*")}, QDir::Files | QDir::Hidden);
}

// The result of task, or none when it raised.
std::optional<QString> finishWith(QCoro::Task<QString> task)
{
    std::optional<QString> result;
    bool done = false;
    // Everything comes in as a parameter and nothing is captured: the lambda object is a temporary
    // gone at the end of the statement, while the parameters live on in the coroutine frame across
    // the co_await. The two references point at locals of finishWith, which stays in waitFor
    // meanwhile.
    [](QCoro::Task<QString> inner, std::optional<QString> &out, bool &finished) -> QCoro::Task<> {
        try {
            out = co_await std::move(inner);
        } catch (const std::exception &) {
        }
        // Set after the try block, so the wait also ends when the task raised; result is then
        // still empty, which is how a caller tells failure from a value.
        finished = true;
    }(std::move(task), result, done);
    waitFor([&] { return done; });
    return result;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the suffix runs once per row, with QFETCH reading the columns by the names
// given to addColumn. The class has no fields, so what a test needs is built inside it.
class ShellStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logLineForm_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        // Pins the zero padding of hour and minute, while the evening row pins the 24-hour form.
        QTest::newRow("morning") << QTime(7, 3) << QStringLiteral("07:03  수신 대기 중지");
        QTest::newRow("evening") << QTime(19, 40) << QStringLiteral("19:40  수신 대기 중지");
    }

    void logLineForm()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        // Changed after the load, so the line appended next gets this time; the date of the fake
        // clock is left as it was.
        fixture.clock.now.setTime(time);
        state.log().append(QStringLiteral("수신 대기 중지"));
        QCOMPARE(state.log().lines().first(), expected);
    }

    void logKeepsTheNewest80AndNothingAfterDispose()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        for (int i = 1; i <= 81; ++i)
            state.log().append(QStringLiteral("line %1").arg(i));
        QCOMPARE(state.log().lines().size(), 80);
        QVERIFY(state.log().lines().first().endsWith(QStringLiteral("line 81")));
        QVERIFY(state.log().lines().last().endsWith(QStringLiteral("line 2")));

        // Shutdown closes the log to new lines but does not empty it, so the 80 lines can still be
        // read.
        state.shutdown();
        state.log().append(QStringLiteral("after"));
        QCOMPARE(state.log().lines().size(), 80);
        QVERIFY(state.log().lines().first().endsWith(QStringLiteral("line 81")));
    }

    // Starts with no stored settings, so the defaults are made up during the load. The device name
    // and the save folder are written back to the preferences, which keeps them the same at the
    // next start.
    void firstLaunch()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        // Four digits without a leading zero: the suffix lies between 1000 and 9999.
        static const QRegularExpression name(QStringLiteral("^Corvane Receiver-[1-9][0-9]{3}$"));
        QVERIFY2(name.match(state.receiving().deviceName().value_or(QString())).hasMatch(), qPrintable(state.receiving().deviceName().value_or(QString())));
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("receiver_device_name")).toString(), state.receiving().deviceName());
        QCOMPARE(languageCode(state.language().language()), QStringLiteral("ko"));
        QCOMPARE(state.autoStart().isEnabled(), false);
        const QString folder = fixture.home() + QStringLiteral("/Documents/Corvane");
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(folder));
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("save_folder")).toString(), folder);
        QVERIFY(QDir(folder).exists());
        // Trying out whether the folder can be written must leave no test file among the user's
        // files.
        QVERIFY(writeTestFiles(folder).isEmpty());
        // Korean here is a fallback, not a choice, so it is not stored.
        QVERIFY(!fixture.preferences.values.contains(QStringLiteral("app_language")));
    }

    void storedSettings_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("storedLanguage");
        QTest::addColumn<bool>("nameKept");
        QTest::addColumn<QString>("expectedLanguage");
        QTest::newRow("name with spaces, English") << "  Studio PC  " << "en" << true << "en";
        QTest::newRow("blank name, Japanese") << "   " << "ja" << false << "ja";
        // Codes are matched exactly: "EN" is not taken as "en", and "zh-CN" in the next row is not
        // cut down to its language part. Both fall back to Korean.
        QTest::newRow("language in capitals") << "Desk" << "EN" << true << "ko";
        QTest::newRow("language with region") << "Desk" << "zh-CN" << true << "ko";
    }

    void storedSettings()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, storedLanguage);
        QFETCH(bool, nameKept);
        QFETCH(QString, expectedLanguage);
        AppFixture fixture;
        fixture.preferences.values.insert(QStringLiteral("receiver_device_name"), storedName);
        fixture.preferences.values.insert(QStringLiteral("app_language"), storedLanguage);
        fixture.preferences.values.insert(QStringLiteral("auto_start"), true);
        Application &state = fixture.startLoaded();

        if (nameKept) {
            QCOMPARE(state.receiving().deviceName(), storedName.trimmed());
            // The stored text keeps its spaces.
            QCOMPARE(fixture.preferences.values.value(QStringLiteral("receiver_device_name")).toString(), storedName);
        } else {
            QVERIFY(state.receiving().deviceName()->startsWith(QStringLiteral("Corvane Receiver-")));
            // A name that is blank after trimming counts as missing, so the generated one replaces
            // it in the store as well.
            QCOMPARE(fixture.preferences.values.value(QStringLiteral("receiver_device_name")).toString(), state.receiving().deviceName());
        }
        QCOMPARE(languageCode(state.language().language()), expectedLanguage);
        // The stored code stays even when it was not understood: with "EN" stored the application
        // runs in Korean and the preferences still say "EN".
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("app_language")).toString(), storedLanguage);
        // auto_start only moves the switch: nothing is registered.
        QCOMPARE(state.autoStart().isEnabled(), true);
        QVERIFY(fixture.processes.calls.isEmpty());
    }

    // Shuts down while the load is held at its first write, then lets it run on. The load is not
    // cancelled: its writes still arrive, but its results must no longer reach the state.
    void quittingDuringTheLoadAssignsNothingAfterwards()
    {
        AppFixture fixture;
        fixture.preferences.holdWrites = true;
        Application &state = fixture.makeApp();
        state.start(); // the load now waits for the device name to be stored
        // Proves that the load really is held at this point; otherwise the shutdown would come
        // after it and the test would show nothing.
        QVERIFY(!fixture.preferences.values.contains(QStringLiteral("receiver_device_name")));
        state.shutdown();
        fixture.preferences.releaseWrites();
        // The folder is stored later than the device name, so seeing it means the load went on
        // past the write that was held.
        QVERIFY(waitFor([&] { return fixture.preferences.values.contains(QStringLiteral("save_folder")); }));
        // That something does not happen cannot be polled for, so a late assignment gets 50 ms to
        // show itself before the checks.
        QTest::qWait(50);
        // Writes already under way finish; nothing visible is assigned any more.
        QVERIFY(fixture.preferences.values.contains(QStringLiteral("receiver_device_name")));
        QCOMPARE(state.saveFolder().path(), std::nullopt);
        QCOMPARE(fixture.network.wifiQueries, 0);
        QVERIFY(state.log().lines().isEmpty());
    }

    // An empty optional leaves the variable unset, which is not the same as setting it to blanks.
    // HOME comes first, USERPROFILE counts when HOME is unset, and the working directory is the
    // last resort, without a Documents level.
    void defaultSaveFolder_data()
    {
        QTest::addColumn<std::optional<QString>>("home");
        QTest::addColumn<std::optional<QString>>("userProfile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("HOME") << std::optional<QString>("/home/mina") << std::optional<QString>("/ignored") << "/home/mina/Documents/Corvane";
        QTest::newRow("USERPROFILE trimmed") << std::optional<QString>() << std::optional<QString>("  /Users/mina  ")
                                            << "/Users/mina/Documents/Corvane";
        // HOME is set, if only to spaces, and that already rules out USERPROFILE. The blank value
        // then gives no home at all, so the result is the working directory.
        QTest::newRow("blank HOME does not consult USERPROFILE")
            << std::optional<QString>("   ") << std::optional<QString>("/Users/mina") << "/work/dir/Corvane";
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << "/work/dir/Corvane";
    }

    void defaultSaveFolder()
    {
        QFETCH(std::optional<QString>, home);
        QFETCH(std::optional<QString>, userProfile);
        QFETCH(QString, expected);
        AppFixture fixture;
        // Removes the variables the fixture brings along, so a row without a value tests a
        // variable that is really unset.
        fixture.environment.variables.clear();
        if (home)
            fixture.environment.variables.insert(QStringLiteral("HOME"), *home);
        if (userProfile)
            fixture.environment.variables.insert(QStringLiteral("USERPROFILE"), *userProfile);
        fixture.environment.workingDirectory = QStringLiteral("/work/dir");
        // Asked of an application that was not started: the default path follows from the
        // environment alone and needs no load.
        QCOMPARE(fixture.makeApp().saveFolder().defaultPath(), expected);
    }

    // The temporary folder stands in while the stored folder cannot be used
    // (a drive not mounted yet), and is never stored in its place.
    void theTemporaryFolderStandsInButIsNotRemembered()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        // A plain file where the drive should be: nothing can be created under it.
        const QString drive = fixture.root.path() + QStringLiteral("/drive");
        const QString stored = drive + QStringLiteral("/Corvane");
        // Leaves a plain file at the drive path whatever was there before. The first call finds no
        // directory, which removeRecursively() counts as success; the later call removes the
        // folder that ensure() had created.
        const auto unplug = [&] {
            QVERIFY(QDir(drive).removeRecursively());
            QFile file(drive);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        unplug();
        fixture.preferences.values.insert(QStringLiteral("save_folder"), stored);

        Application &state = fixture.startLoaded();
        QVERIFY(waitFor([&] { return state.receiving().isReceiving(); }));
        const QString temporary = fixture.temporary() + QStringLiteral("/Corvane");
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(temporary));
        QVERIFY(state.saveFolder().isTemporary());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("save_folder")).toString(), stored);
        const QStringList messages = logMessages(state);
        const qsizetype used = messages.indexOf(QStringLiteral("임시 저장 폴더 사용: ") + temporary);
        // Must hold before the next check: a missing message gives -1, and used + 1 would then
        // look at the newest line instead.
        QVERIFY(used >= 0);
        // One index further is one line older, so the failure was logged just before the switch to
        // the temporary folder. value() gives an empty string past the end, where at() would
        // assert.
        QVERIFY(messages.value(used + 1).startsWith(QStringLiteral("저장 폴더 접근 실패: PlatformError(file-system")));
        QVERIFY(writeTestFiles(temporary).isEmpty());
        // Bluetooth being on clears statusErrorText; the note stays.
        QCOMPARE(state.errorLine().text(), std::nullopt);
        QCOMPARE(PageModel(state).receiveErrorLine(),
                 std::optional<QString>(QStringLiteral("작업 폴더를 쓸 수 없어 받은 파일을 임시 폴더에 저장합니다: ") + temporary));

        // The drive comes back: the next save goes there, and the note goes.
        QVERIFY(QFile::remove(drive));
        // An empty optional never equals a value, so this also fails when ensure() raised. The
        // same holds for the comparison with the temporary folder further down.
        QVERIFY(finishWith(state.saveFolder().ensure()) == stored);
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(stored));
        QVERIFY(!state.saveFolder().isTemporary());
        QCOMPARE(PageModel(state).receiveErrorLine(), std::nullopt);

        // Gone again: the temporary folder for this save only.
        unplug();
        QVERIFY(finishWith(state.saveFolder().ensure()) == temporary);
        QVERIFY(state.saveFolder().isTemporary());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("save_folder")).toString(), stored);

        // The next start tries the stored folder first.
        QVERIFY(QFile::remove(drive));
        // The same fixture is started a second time, so the stored folder carries over. Neither
        // file nor folder is at the drive path now, and the load can create it.
        Application &next = fixture.startLoaded();
        QCOMPARE(next.saveFolder().path(), std::optional<QString>(stored));
        QVERIFY(!next.saveFolder().isTemporary());
    }

    void theTemporaryFolderMustBeAnAbsoluteFolderThatExists_data()
    {
        QTest::addColumn<QString>("systemTemporary");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << QStringLiteral("tmp");
        QTest::newRow("missing") << QStringLiteral("/nonexistent-corvane-test/tmp");
    }

    void theTemporaryFolderMustBeAnAbsoluteFolderThatExists()
    {
        QFETCH(QString, systemTemporary);
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        const QString folder = *state.saveFolder().path();
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file at the path of the save folder keeps it from being created again, which
        // forces ensure() to turn to the temporary folder.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Changed after the load, which needed a usable folder to give the path compared below.
        fixture.environment.temporary = systemTemporary;
        // A relative "tmp" would resolve against the current directory. Pointing that at the
        // fixture's root means a folder created by mistake would appear at tmp/Corvane there,
        // where the check below looks.
        QVERIFY(QDir::setCurrent(fixture.root.path()));

        // With no usable fallback ensure() raises instead of returning a path, and the folder in
        // use stays what it was.
        QVERIFY(!finishWith(state.saveFolder().ensure()));
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(folder));
        QVERIFY(!QDir(fixture.root.path() + QStringLiteral("/tmp/Corvane")).exists());
        QVERIFY(!QDir(QStringLiteral("/nonexistent-corvane-test")).exists());
    }

    // Partial files of saves a crash cut off go when the folder is prepared;
    // the fresh one of a save under way, and files not ours, stay.
    void crashLeftoversAreRemovedWhenTheFolderIsPrepared()
    {
        AppFixture fixture;
        const QString folder = fixture.home() + QStringLiteral("/Documents/Corvane");
        QVERIFY(QDir().mkpath(folder));
        // The three names cover three cases: "5eed" is old and goes, "f00d" is fresh and stays,
        // and "notes.txt" is old but stays because a matching prefix is not enough.
        for (const QString &name : {QStringLiteral(".corvane-partial-5eed"), QStringLiteral(".corvane-partial-f00d"),
                                    QStringLiteral(".corvane-partial-notes.txt")}) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(1000, 'p')) == 1000);
            // Written out before the time is set: data still in the buffer would reach the disk at
            // close and make the file new again.
            QVERIFY(file.flush());
            // The others are dated 3661 seconds back, a little over an hour; this one keeps the
            // current time, like the file of a save still running.
            if (name != QLatin1String(".corvane-partial-f00d"))
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3601 - 60), QFileDevice::FileModificationTime));
        }
        fixture.startLoaded();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".corvane-partial-f00d"), QStringLiteral(".corvane-partial-notes.txt")}));
    }

    void pickingAFolder()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        const std::optional<QString> before = state.saveFolder().path();

        // Waits below count from this mark, so lines logged by the start do not matter. This works
        // while the log is below its limit of 80 lines, after which its size no longer grows.
        qsizetype mark = state.log().lines().size(); // the lines from here on
        fixture.folderPicker.answer = std::nullopt;
        state.folderChoice().pick();
        QVERIFY(waitFor([&] { return state.log().lines().size() == mark + 2; }));
        QCOMPARE(logMessages(state).mid(0, 2), (QStringList{QStringLiteral("저장 폴더 선택 취소"), QStringLiteral("저장 폴더 선택 창 열기")}));
        // The picker opens at the folder in use.
        QCOMPARE(fixture.folderPicker.lastInitialDirectory, before);
        QCOMPARE(state.saveFolder().path(), before);

        // A folder that cannot be used: four lines, the temporary folder in
        // use, and the choice stored.
        mark = state.log().lines().size();
        const QString blocker = fixture.root.path() + QStringLiteral("/plain-file");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        fixture.folderPicker.answer = blocker;
        state.folderChoice().pick();
        const QString temporary = fixture.temporary() + QStringLiteral("/Corvane");
        QVERIFY(waitFor([&] { return state.log().lines().size() == mark + 4; }));
        const QStringList messages = logMessages(state);
        QCOMPARE(messages.at(3), QStringLiteral("저장 폴더 선택 창 열기"));
        QVERIFY(messages.at(2).startsWith(QStringLiteral("저장 폴더 접근 실패: ")));
        QCOMPARE(messages.at(1), QStringLiteral("임시 저장 폴더 사용: ") + temporary);
        // The line names the folder really in use, not the one picked; the picked one is found in
        // the preferences alone.
        QCOMPARE(messages.at(0), QStringLiteral("저장 폴더 변경: ") + temporary);
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(temporary));
        QVERIFY(state.saveFolder().isTemporary());
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("save_folder")).toString(), blocker);

        // The picker failing shows on the status line.
        fixture.folderPicker.fail = true;
        state.folderChoice().pick();
        QVERIFY(waitFor([&] { return state.errorLine().text().has_value(); }));
        QVERIFY(state.errorLine().text()->startsWith(QStringLiteral("저장 폴더를 선택하지 못했습니다: PlatformError(picker-failed")));
        QVERIFY(logMessages(state).first().startsWith(QStringLiteral("저장 폴더 선택 실패: ")));
    }

    void vanishedFolderIsCreatedAgainAtTheSamePath()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        const QString folder = *state.saveFolder().path();
        QVERIFY(QDir(folder).removeRecursively());
        QString ensured;
        // The callback runs once the folder is ready, and a path that is no longer empty serves as
        // the signal that it has finished.
        state.saveFolder().ensure().then([&](const QString &path) { ensured = path; });
        QVERIFY(waitFor([&] { return !ensured.isEmpty(); }));
        QCOMPARE(ensured, folder);
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(folder));
        QVERIFY(QDir(folder).exists());
        QVERIFY(writeTestFiles(folder).isEmpty());
    }

    void anUnreadableSettingsFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary junk") << QByteArray::fromHex("00ff13feff0a5b00e8c3280d");
        // Apart from the mark this is a valid file with English and "Desk". The test still expects
        // Korean, so nothing is salvaged from a file that is set aside.
        QTest::newRow("UTF-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF[General]\napp_language=en\nreceiver_device_name=Desk\n");
        QTest::newRow("a line without =") << QByteArray("[General]\napp_language=en\nthis line has no equals sign\n");
    }

    // Moved aside whole, one log line, defaults; settings are written and
    // receiving starts as on a first launch.
    void anUnreadableSettingsFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir config;
        // Has to come before the store is created, because setPath() does not affect QSettings
        // objects that already exist. Under this folder the file is found as
        // organisation/application.ini.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        const QString file = config.path() + QStringLiteral("/Corvane/Corvane Receiver.ini");
        QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/Corvane")));
        QFile settingsFile(file);
        QVERIFY(settingsFile.open(QIODevice::WriteOnly));
        settingsFile.write(content);
        settingsFile.close();

        // Declared before the fixture, which keeps a pointer to it: locals are destroyed in
        // reverse order, so the store outlives the fixture.
        SettingsPreferencesStore store;
        AppFixture fixture;
        fixture.preferenceStore = &store;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.startLoaded();
        QVERIFY(waitFor([&] { return state.receiving().isReceiving(); }));

        const QStringList aside = QDir(config.path() + QStringLiteral("/Corvane")).entryList({QStringLiteral("Corvane Receiver.ini.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileContent(config.path() + QStringLiteral("/Corvane/") + aside.first()), content);
        const QString setAside = QStringLiteral("설정 파일을 읽을 수 없어 옮겨 두고 기본값으로 시작합니다: ") + config.path()
                                 + QStringLiteral("/Corvane/") + aside.first();
        // The filter word also occurs in the message for a failed write, so exactly one hit shows
        // both that the move was logged once and that no later write failed.
        QCOMPARE(logMessages(state).filter(QStringLiteral("설정")), QStringList{setAside});
        QCOMPARE(languageCode(state.language().language()), QStringLiteral("ko"));
        QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.status(), QSettings::NoError);
        QCOMPARE(written.value(QStringLiteral("receiver_device_name")).toString(), state.receiving().deviceName());
        QCOMPARE(written.value(QStringLiteral("save_folder")).toString(), *state.saveFolder().path());
    }

    // A store that cannot be written (a read-only settings file): every
    // failed write is logged, and receiving and saving go on.
    void aStoreThatCannotBeWrittenStopsNothing()
    {
        AppFixture fixture;
        fixture.preferences.failWrites = true;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.startLoaded();
        QVERIFY(waitFor([&] { return state.receiving().isReceiving(); }));
        QVERIFY(state.receiving().deviceName()->startsWith(QStringLiteral("Corvane Receiver-")));
        QCOMPARE(state.saveFolder().path(), std::optional<QString>(fixture.home() + QStringLiteral("/Documents/Corvane")));
        // Two failures, for the two settings a first launch stores: the device name and the save
        // folder.
        QCOMPARE(logMessages(state).filter(QStringLiteral("설정 저장 실패: PlatformError(preferences-write-failed)")).size(), 2);

        // A whole transfer in three packets: a header announcing one byte, that byte, and the end.
        fixture.peripheral->write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("a.txt"), 1)), transferId);
        fixture.peripheral->write(buildPacket(PacketType::Data, "a"), transferId);
        fixture.peripheral->write(buildPacket(PacketType::End, {}), transferId);
        QVERIFY(waitFor([&] { return state.receivedFiles().recent().size() == 1; }));
        QCOMPARE(fileContent(*state.saveFolder().path() + QStringLiteral("/a.txt")), QByteArray("a"));
    }

    void progressGetters()
    {
        AppFixture fixture;
        fixture.initialCentralState = AdapterState::PoweredOn;
        Application &state = fixture.startLoaded();
        // Built once and used throughout: the getters read the state at the time of the call, so
        // they follow the changes made below.
        const PageModel page(state);
        QCOMPARE(page.transferProgressStatus(), QStringLiteral("전송 대기"));
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("0% · 0 B / 0 B"));
        QCOMPARE(page.transferProgressValue(), 0.0);
        QVERIFY(!page.transferProgressActive());

        // 50 of 200 bytes give 0.25, which the label shows as 25%.
        IncomingTransfer photo(QStringLiteral("photo.jpg"), 200);
        photo.append(QByteArray(50, 'x'));
        state.incoming().showBluetooth(QStringLiteral("phone"), photo);
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("25% · 50 B / 200 B"));
        QCOMPARE(page.transferProgressValue(), 0.25);
        QCOMPARE(page.transferProgressStatus(), QStringLiteral("Bluetooth로 받는 중입니다."));
        QVERIFY(page.transferProgressActive());

        // 1 of 200 bytes is half a percent, and the label shows 1% rather than 0%.
        IncomingTransfer one(QStringLiteral("photo.jpg"), 200);
        one.append(QByteArray(1, 'x'));
        state.incoming().showBluetooth(QStringLiteral("phone"), one);
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("1% · 1 B / 200 B"));

        // Now 300 bytes against an announced 200. The state keeps the true ratio of 1.5, while the
        // page holds the bar at 1.0 and the byte count at 200 B.
        photo.append(QByteArray(250, 'x'));
        state.incoming().showBluetooth(QStringLiteral("phone"), photo);
        QCOMPARE(state.incoming().progress(), 1.5);
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("100% · 200 B / 200 B"));
        QCOMPARE(page.transferProgressValue(), 1.0);

        // A header announcing size 0: receiving, but not active and an empty bar.
        state.incoming().showBluetooth(QStringLiteral("phone"), IncomingTransfer(QStringLiteral("photo.jpg"), 0));
        QVERIFY(!page.transferProgressActive());
        QCOMPARE(page.transferProgressValue(), 0.0);
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("0% · 0 B / 0 B"));

        // Over Wi-Fi too the label counts the bytes received of the transfer shown.
        state.incoming().showUpload(1, QStringLiteral("photo.jpg"), 4096, 1024);
        QCOMPARE(page.transferProgressStatus(), QStringLiteral("고속 Wi-Fi로 받는 중입니다."));
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("25% · 1.0 KB / 4.0 KB"));

        // Sending wins over receiving: a send of 400 bytes in packets of 100,
        // held after its first data packet.
        QFile file(*state.saveFolder().path() + QStringLiteral("/send.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(400, 's')) == 400);
        file.close();
        // The list has to know send.bin before selectAll() can select it.
        QVERIFY(finishes(state.folderFiles().refresh()));
        state.folderFiles().selectAll();
        FakeBleCentral &central = *fixture.central;
        // 105 bytes per write leave 100 for data, so the 400 bytes take four data packets.
        central.writeLength = 105;
        // The first write is the header and the second carries the first 100 bytes, so the hold
        // set at a count of 2 stops the send at a known 100 of 400. The count passes 2 only once,
        // so the hold is not set again after release().
        central.onWrite = [&central](const QByteArray &) {
            if (central.written.size() == 2)
                central.holdCall = QStringLiteral("write");
        };
        state.sender().send(DiscoveredPhone{QStringLiteral("phone"), QStringLiteral("Pixel"), {serviceId}});
        QVERIFY(waitFor([&] { return state.sender().job() && state.sender().job()->sentBytes() == 100; }));
        QCOMPARE(page.transferProgressStatus(), QStringLiteral("휴대폰으로 보내는 중입니다."));
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("25% · 100 B / 400 B"));
        QCOMPARE(page.transferProgressValue(), 0.25);
        // The send runs to its end before the test returns, since the callback refers to the
        // fixture's central.
        central.release();
        QVERIFY(waitFor([&] { return !state.sender().isSending(); }));
    }

    void languageChangeIsStoredAndRetranslatesTheStatus()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOff;
        Application &state = fixture.startLoaded();
        QCOMPARE(bluetoothStatusText(state), QStringLiteral("Bluetooth 꺼짐"));
        // Choosing the language already in use must not write, so the count of writes is compared
        // rather than the stored value, which is absent here anyway.
        const int writes = fixture.preferences.writes;
        state.language().choose(languageFromCode(QStringLiteral("ko")));
        QCOMPARE(fixture.preferences.writes, writes);

        state.language().choose(languageFromCode(QStringLiteral("en")));
        QVERIFY(waitFor([&] { return languageCode(state.language().language()) == QLatin1String("en"); }));
        QCOMPARE(fixture.preferences.values.value(QStringLiteral("app_language")).toString(), QStringLiteral("en"));
        // The adapter has not changed in between: the status and the error line are put into
        // English by the change of language alone.
        QCOMPARE(bluetoothStatusText(state), QStringLiteral("Bluetooth off"));
        QCOMPARE(state.errorLine().text(), std::optional<QString>(QStringLiteral("Bluetooth is off. Turn Bluetooth on in PC settings.")));
    }
};


// Creates a QCoreApplication, so the event loop runs without a display. The .moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(ShellStateTest)
#include "test_shell_state.moc"
