/*
 * Drives the application's Bluetooth receiving side against a fake peripheral, central, settings,
 * network and process runner, and checks what it logs, shows and asks of the adapter. A test sets
 * up the fixture first, then lets it build the application, then steers the fakes and reads the
 * outcome through the application's own objects. Two kinds of check alternate: plain comparisons
 * right after a call demand that the effect is immediate, while the QTRY and waitFor forms run the
 * event loop until the effect arrives. Log lines are compared in Korean even where the shown
 * language has been changed, and the error line and status word follow the language.
 */
#include "receiving_support.h"

#include "core/compact_json.h"
#include "platform/process_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name without that ending, so the two must be renamed together. Each test builds its
// own fixture, so none depends on what another left behind.
class ReceivingStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No test code calls start() here: with the adapter already on, loading alone must lead to
    // receiving.
    void startsByItselfWhenBluetoothIsOn()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.startLoaded();
        QTRY_VERIFY(state.receiving().isReceiving());
        QVERIFY(!state.receiving().isStarting());
        QCOMPARE(bluetoothStatusText(state), QStringLiteral("사용 가능"));

        const QStringList messages = messagesInOrder(state);
        // The position of the automatic start line anchors the next check, which takes the four
        // lines right after it. If the line were missing, indexOf would give -1 and the slice
        // would begin at the top of the log, so that case is ruled out first.
        const qsizetype first = messages.indexOf(QStringLiteral("앱 시작 시 PC 수신 자동 활성화"));
        QVERIFY(first >= 0);
        QCOMPARE(messages.mid(first + 1, 4),
                 (QStringList{QStringLiteral("기존 Bluetooth 서비스 정리 중"), QStringLiteral("파일 수신 Bluetooth 서비스 등록 중"),
                              QStringLiteral("Bluetooth 광고 시작 중"),
                              QStringLiteral("수신 대기 시작: 폰에서 \"") + *state.receiving().deviceName() + QStringLiteral("\"을 선택하세요.")}));
        // The whole call list is compared, so the order counts (old services go before the new one
        // is added, and advertising comes last) and any additional call fails the test.
        QCOMPARE(fixture.peripheral->calls,
                 (QStringList{QStringLiteral("removeAllServices"), QStringLiteral("addService"),
                              QStringLiteral("startAdvertising:") + *state.receiving().deviceName()}));

        const GattServiceDefinition &service = fixture.peripheral->services.at(0);
        QCOMPARE(service.uuid, serviceId);
        QVERIFY(service.primary);
        QCOMPARE(service.characteristics.size(), 1);
        const GattCharacteristicDefinition &transfer = service.characteristics.at(0);
        QCOMPARE(transfer.uuid, transferId);
        QCOMPARE(transfer.properties,
                 CharacteristicProperty::Read | CharacteristicProperty::Write | CharacteristicProperty::WriteWithoutResponse);
        QCOMPARE(transfer.permissions, AttributePermission::Readable | AttributePermission::Writable);
        QVERIFY(transfer.descriptors.isEmpty());

        // Stop, then a stop while off does nothing.
        state.receiving().stop();
        QTRY_VERIFY(!state.receiving().isReceiving());
        QCOMPARE(messagesInOrder(state).last(), QStringLiteral("수신 대기 중지"));
        // The log length stands in for "nothing happened": a stop that did any reported work would
        // add a line.
        const qsizetype lines = state.log().lines().size();
        state.receiving().stop();
        QCOMPARE(state.log().lines().size(), lines);
    }

    // Each row pairs an adapter state with the exact line the refusal must log, so the three
    // reasons stay distinguishable to the user.
    void refusesToStartUnlessBluetoothIsOn_data()
    {
        QTest::addColumn<AdapterState>("adapter");
        QTest::addColumn<QString>("line");
        QTest::newRow("off") << AdapterState::PoweredOff << QStringLiteral("Bluetooth가 꺼져 있습니다. PC 설정에서 Bluetooth를 켜주세요.");
        QTest::newRow("not yet determined") << AdapterState::Unknown << QStringLiteral("Bluetooth 상태를 확인해주세요.");
        QTest::newRow("unauthorized") << AdapterState::Unauthorized << QStringLiteral("Bluetooth 권한이 없습니다. 시스템 설정에서 권한을 허용해주세요.");
    }

    void refusesToStartUnlessBluetoothIsOn()
    {
        QFETCH(AdapterState, adapter);
        QFETCH(QString, line);
        AppFixture fixture;
        fixture.initialPeripheralState = adapter;
        Application &state = fixture.startLoaded();
        state.receiving().start();
        QTRY_VERIFY(!state.receiving().isStarting());
        QCOMPARE(messagesInOrder(state).last(), line);
        QVERIFY(!state.receiving().isReceiving());
        // An empty call list shows that the refusal comes before any work on the adapter, even the
        // removal of old services.
        QVERIFY(fixture.peripheral->calls.isEmpty());
    }

    void noBluetoothAtAll()
    {
        AppFixture fixture;
        fixture.bluetoothAvailable = false;
        Application &state = fixture.startLoaded();
        QCOMPARE(bluetoothStatusText(state), QStringLiteral("사용 불가"));
        QVERIFY(state.errorLine().text()->startsWith(QStringLiteral("Bluetooth 초기화 실패: ")));
        state.receiving().start();
        // The log and the error line must carry the same text, and it must be there as soon as
        // start() returns, since nothing waits in between.
        QCOMPARE(messagesInOrder(state).last(), *state.errorLine().text());
        // The old error is cleared so that the text found next can only come from refreshStatus().
        state.errorLine().clear();
        state.bluetooth().refreshStatus();
        QCOMPARE(state.errorLine().text(), std::optional<QString>(QStringLiteral("Bluetooth 수신 기능을 초기화하지 못했습니다.")));
        // The status word comes from the text table, in the language shown.
        state.language().restore(Language::Japanese);
        state.bluetooth().refreshStatus();
        QCOMPARE(bluetoothStatusText(state), QStringLiteral("使用不可"));
    }

    // Holds the first start open at its advertising call, so that the second start() surely
    // arrives while the first is still under way.
    void aSecondStartWhileOneRunsIsSilent()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.makeApp();
        state.start();
        // The peripheral does not exist yet when start() returns, and the held call can only be
        // set once it does. Waiting for just that, not for the full load, also gets the manual
        // start in ahead of the automatic one.
        QVERIFY(waitFor([&] { return fixture.peripheral != nullptr; }));
        fixture.peripheral->holdCall = QStringLiteral("startAdvertising");
        state.receiving().start();
        QVERIFY(state.receiving().isStarting());
        // Counted after the first start() has returned. The event loop does not run before the
        // comparison, so only the second call could add a line.
        const qsizetype lines = state.log().lines().size();
        state.receiving().start();
        QCOMPARE(state.log().lines().size(), lines);
        // The first start reaches its held advertising (the folder is prepared off the event loop first).
        QTRY_COMPARE(fixture.peripheral->calls.count(QStringLiteral("addService")), 1);
        fixture.peripheral->release();
        QTRY_VERIFY(state.receiving().isReceiving());
        // The automatic start found receiving on and gave up.
        QTest::qWait(450);
        QVERIFY(!messagesInOrder(state).contains(QStringLiteral("앱 시작 시 PC 수신 자동 활성화")));
        QCOMPARE(fixture.peripheral->calls.count(QStringLiteral("addService")), 1);
    }

    // The adapter is not on when the application loads, so the automatic start has to come from
    // the state change that follows.
    void poweredOnDuringTheWaitStartsOnce()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        fixture.peripheral->setState(AdapterState::PoweredOn);
        QTRY_VERIFY(state.receiving().isReceiving());
        // Waits past the automatic start delay, so that a second start, one from the load and one
        // from the state change, would show up as a count of 2.
        QTest::qWait(450);
        QCOMPARE(messagesInOrder(state).count(QStringLiteral("앱 시작 시 PC 수신 자동 활성화")), 1);
        QCOMPARE(fixture.peripheral->calls.count(QStringLiteral("addService")), 1);
        QVERIFY(messagesInOrder(state).contains(QStringLiteral("Bluetooth 상태: 사용 가능")));

        // Off and on again while receiving: nothing restarts.
        fixture.peripheral->setState(AdapterState::PoweredOff);
        QVERIFY(state.receiving().isReceiving());
        fixture.peripheral->setState(AdapterState::PoweredOn);
        QTest::qWait(450);
        // The count covers the whole test, so 1 here means that the off and on cycle registered
        // nothing new.
        QCOMPARE(fixture.peripheral->calls.count(QStringLiteral("addService")), 1);
    }

    void failedStartShowsTheError()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        Application &state = fixture.makeApp();
        state.start();
        QVERIFY(waitFor([&] { return fixture.peripheral != nullptr; }));
        // Set before start(), so the failure hits the first peripheral call the start makes. The
        // error name then appears inside PlatformError(...) in the text shown.
        fixture.peripheral->failNext = QStringLiteral("org.bluez.Error.Failed");
        state.receiving().start();
        QTRY_VERIFY(!state.receiving().isStarting());
        QVERIFY(!state.receiving().isReceiving());
        QCOMPARE(state.errorLine().text(), std::optional<QString>(QStringLiteral("수신 대기 시작 실패: PlatformError(org.bluez.Error.Failed)")));
        QCOMPARE(messagesInOrder(state).last(), *state.errorLine().text());

        // A language change on a powered-on adapter clears the error line.
        state.language().choose(languageFromCode(QStringLiteral("en")));
        QTRY_COMPARE(languageCode(state.language().language()), QStringLiteral("en"));
        QCOMPARE(state.errorLine().text(), std::nullopt);
        QCOMPARE(bluetoothStatusText(state), QStringLiteral("Available"));
    }

    void centralStateIsOnlyLogged()
    {
        AppFixture fixture;
        fixture.initialPeripheralState = AdapterState::PoweredOff;
        Application &state = fixture.startLoaded();
        // The label is taken before the central changes, because the status shown must keep
        // following the peripheral, which stays off. The refresh at the end confirms it: it still
        // reports Bluetooth as off although the central is on.
        const QString label = bluetoothStatusText(state);
        fixture.central->setState(AdapterState::PoweredOn);
        QCOMPARE(messagesInOrder(state).last(), QStringLiteral("송신 Bluetooth 상태: poweredOn"));
        QCOMPARE(bluetoothStatusText(state), label);
        state.bluetooth().refreshStatus();
        QCOMPARE(messagesInOrder(state).last(), QStringLiteral("Bluetooth 상태 다시 확인: Bluetooth 꺼짐"));
    }

    // The settings tool is looked for on PATH (the desktop's own first) and
    // started by its full path; without one the page says so at once.
    void bluetoothSettings_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed"); // tools in the PATH folders
        QTest::addColumn<QString>("started"); // the program started, none when nothing is
        QTest::addColumn<QStringList>("arguments");
        // Folder a comes before b on PATH, so this row proves that the desktop's own tool wins
        // over one found earlier on PATH.
        QTest::newRow("GNOME") << "ubuntu:GNOME" << QStringList{"a/blueman-manager", "b/gnome-control-center"}
                               << "b/gnome-control-center" << QStringList{"bluetooth"};
        QTest::newRow("KDE") << "KDE" << QStringList{"a/systemsettings"} << "a/systemsettings" << QStringList{"kcm_bluetooth"};
        QTest::newRow("KDE without its tool") << "KDE" << QStringList{"b/blueman-manager"} << "b/blueman-manager" << QStringList{};
        // Both tools are present in the same folder, and the GNOME one is passed over because the
        // desktop is not GNOME.
        QTest::newRow("another desktop") << "XFCE" << QStringList{"b/gnome-control-center", "b/blueman-manager"}
                                         << "b/blueman-manager" << QStringList{};
        // An executable that is not one of the known settings tools does not count. The null
        // string in the third column is what sends the test into its "nothing started" branch.
        QTest::newRow("no tool") << "GNOME" << QStringList{"a/bluetoothctl"} << QString() << QStringList{};
    }

    void bluetoothSettings()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(QString, started);
        QFETCH(QStringList, arguments);
        AppFixture fixture;
        QTemporaryDir bin;
        for (const QString &tool : installed) {
            // The part before the slash is the folder: "a/blueman-manager" gives "a". mkpath also
            // succeeds when the folder exists, so two tools may share one. A folder no row entry
            // names is never created, yet it stays on PATH, so the search also has to cope with a
            // missing folder.
            QVERIFY(QDir(bin.path()).mkpath(tool.section(u'/', 0, 0)));
            QFile file(bin.filePath(tool));
            // The files stay empty, because the fixture's process runner is only asked what it was
            // told to start. What matters is that they exist with the execute bit set.
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeUser));
        }
        fixture.environment.variables.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        fixture.environment.variables.insert(QStringLiteral("PATH"), bin.filePath(QStringLiteral("a")) + u':' + bin.filePath(QStringLiteral("b")));
        Application &state = fixture.startLoaded();
        state.language().restore(Language::English);
        state.bluetooth().openSettings();
        if (started.isEmpty()) {
            // At once, in the log and on the page, and nothing is started.
            QCOMPARE(messagesInOrder(state).last(),
                     QStringLiteral("Bluetooth 설정 열기 실패: 설정 도구를 찾지 못했습니다 (gnome-control-center, systemsettings, blueman-manager)"));
            QCOMPARE(state.errorLine().text(), std::optional<QString>(QStringLiteral(
                         "No Bluetooth settings tool was found on this PC (GNOME Settings, KDE System Settings or Blueman).")));
            QVERIFY(fixture.processes.calls.isEmpty());
            return;
        }
        QTRY_COMPARE(messagesInOrder(state).last(), QStringLiteral("Bluetooth 설정 열기 요청"));
        QCOMPARE(fixture.processes.calls.size(), 1);
        QCOMPARE(fixture.processes.calls.at(0).program, bin.filePath(started));
        QCOMPARE(fixture.processes.calls.at(0).arguments, arguments);
        QVERIFY(!state.errorLine().text());
    }

    // A tool that is there but cannot be executed fails at once, not after a
    // time limit: the system's runner, on a script whose interpreter is missing.
    void aSettingsToolThatCannotRun()
    {
        // Declared before the fixture, which keeps a pointer to it: locals are destroyed in
        // reverse order, so the runner outlives the fixture.
        QProcessRunner realProcesses;
        AppFixture fixture;
        fixture.processRunner = &realProcesses;
        QTemporaryDir bin;
        QFile tool(bin.filePath(QStringLiteral("blueman-manager")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/nonexistent/interpreter\n");
        // Closing writes out the buffered script line, so the file is complete before it is
        // started.
        tool.close();
        QVERIFY(tool.setPermissions(tool.permissions() | QFile::ExeUser));
        fixture.environment.variables.insert(QStringLiteral("PATH"), bin.path());
        Application &state = fixture.startLoaded();
        state.bluetooth().openSettings();
        // value() gives an empty string for an index out of range, so polling is harmless even
        // while the log is empty.
        const auto lastMessage = [&state] { return messagesInOrder(state).value(state.log().lines().size() - 1); };
        // Only the start of the line is compared, since what follows the error code is left open
        // here.
        QTRY_VERIFY2(lastMessage().startsWith(QStringLiteral("Bluetooth 설정 열기 실패: PlatformError(process-start-failed")),
                     qPrintable(lastMessage()));
    }

    void handshakeReads()
    {
        AppFixture fixture;
        fixture.network.interfaces = {{QStringLiteral("veth0"), {QHostAddress(QStringLiteral("10.77.0.1"))}}};
        Application &state = fixture.startLoaded();

        // read() returns a number for the request, and the answer is later filed under that
        // number, so several reads can be told apart.
        const quint64 standard = fixture.peripheral->read(transferId, 22);
        QTRY_VERIFY(fixture.peripheral->readAnswers.contains(standard));
        QCOMPARE(fixture.peripheral->readAnswers.value(standard), QByteArray(R"({"mode":"standard"})"));
        // 19 bytes: 6 for the quoted key, 10 for the quoted value, and 3 for the braces and colon.
        // Any whitespace added by the JSON writer would break this.
        QCOMPARE(fixture.peripheral->readAnswers.value(standard).size(), 19);
        QCOMPARE(messagesInOrder(state).last(), QStringLiteral("일반 Bluetooth 수신 모드를 모바일 앱에 전달했습니다."));

        // Another characteristic gets no answer at all.
        const quint64 other = fixture.peripheral->read(QUuid::createUuid());
        QTest::qWait(20);
        QVERIFY(!fixture.peripheral->readAnswers.contains(other));

        // Waits until the switch to fast mode has finished, so the read that follows finds the
        // connection details ready.
        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        const quint64 fast = fixture.peripheral->read(transferId);
        QTRY_VERIFY(fixture.peripheral->readAnswers.contains(fast));
        // ordered_json keeps the keys in the order they were sent. The plain json type would sort
        // them by name, and the order check below would then say nothing about the answer itself.
        const auto record = nlohmann::ordered_json::parse(fixture.peripheral->readAnswers.value(fast).toStdString());
        QStringList keys;
        for (const auto &[key, value] : record.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"protocol", "role", "mode", "method", "url", "host", "port", "path", "token", "tokenHeader", "filenameHeader"}));
        QVERIFY(record["port"].is_number_integer());
        QCOMPARE(QString::fromStdString(record["host"].get<std::string>()), QStringLiteral("10.77.0.1"));
        QCOMPARE(QString::fromStdString(record["url"].get<std::string>()),
                 QStringLiteral("http://10.77.0.1:%1/upload").arg(record["port"].get<int>()));
        QCOMPARE(QString::fromStdString(record["token"].get<std::string>()), *state.uploads().token());
        QVERIFY(fixture.peripheral->readAnswers.value(fast).size() >= 200);
        QCOMPARE(messagesInOrder(state).last(), QStringLiteral("고속 수신 연결 정보를 모바일 앱에 전달했습니다."));
        state.uploads().stopServer();
    }

    // Five discoveries must leave three phones: the repeated id is dropped and so is the device
    // without the service id. The results are read right after the signals, so each one has to be
    // handled within its emit.
    void discoveredPhonesAreListedOnceWithLabels()
    {
        AppFixture fixture;
        Application &state = fixture.startLoaded();
        const DiscoveredPhone first{QStringLiteral("00000000-0000-0000-0000-aabbccdd1234"), QStringLiteral("Galaxy"), {serviceId}};
        // The spaces around the name matter: it must be trimmed to clash with the first phone's
        // name. Phones with equal names are told apart by the last four characters of their id,
        // here 5678 against 1234.
        const DiscoveredPhone second{QStringLiteral("00000000-0000-0000-0000-aabbccdd5678"), QStringLiteral(" Galaxy "), {serviceId}};
        const DiscoveredPhone unnamed{QStringLiteral("00000000-0000-0000-0000-0000000000ff"), std::nullopt, {serviceId}};
        const DiscoveredPhone other{QStringLiteral("00000000-0000-0000-0000-000000000001"), QStringLiteral("Watch"), {}};
        Q_EMIT fixture.central->discovered(first);
        // Same id as the first phone under a new name. The label checked below is still "Galaxy
        // (1234)", so the name seen first is kept.
        Q_EMIT fixture.central->discovered(DiscoveredPhone{first.peerId, QStringLiteral("Renamed"), {serviceId}});
        Q_EMIT fixture.central->discovered(second);
        Q_EMIT fixture.central->discovered(unnamed);
        Q_EMIT fixture.central->discovered(other);
        QCOMPARE(state.scanner().phones().size(), 3);
        QCOMPARE(state.scanner().label(state.scanner().phones()[0]), QStringLiteral("Galaxy (1234)"));
        QCOMPARE(state.scanner().label(state.scanner().phones()[1]), QStringLiteral("Galaxy (5678)"));
        // With no name to show, the label falls back to the whole id.
        QCOMPARE(state.scanner().label(state.scanner().phones()[2]), unnamed.peerId);
        const QStringList messages = messagesInOrder(state);
        // The first phone was logged while its name was still unique, so its line has no suffix,
        // although its label gains one once the second phone appears.
        QVERIFY(messages.contains(QStringLiteral("모바일 수신 장치 발견: Galaxy")));
        QVERIFY(messages.contains(QStringLiteral("모바일 수신 장치 발견: Galaxy (5678)")));
    }
};

QTEST_GUILESS_MAIN(ReceivingStateTest)
#include "test_receiving_state.moc"
