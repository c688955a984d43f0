// Other devices that advertise the transfer service are on the air while a
// phone looks for its PC, and while the application scans for phones.
#include "virtual_bluez_fixture.h"
#include "virtualbluez_control.h"

#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "platform/bluez/bluez_roles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

constexpr int kOtherAdvertisers = 3;

// A peripheral advertising as "PC" in a corvane-phone process, and other
// devices that advertise the same service; false when one did not come up.
bool populateTheAir(VirtualBluezBus &bus, std::unique_ptr<PhoneProcess> &pc)
{
    if (!bus.start())
        return false;
    pc = bus.phone({QStringLiteral("serve"), QStringLiteral("--name"), QStringLiteral("PC")});
    if (!QTest::qWaitFor([&] { return !pc->linesStartingWith(QStringLiteral("serving")).isEmpty(); }, 20000))
        return false;
    for (int i = 1; i <= kOtherAdvertisers; ++i) {
        QDBusPendingReply<> added = bus.control().AddAdvertiser(QStringLiteral("AA:BB:CC:00:00:0%1").arg(i),
                                                                QStringLiteral("Other %1").arg(i),
                                                                {serviceId.toString(QUuid::WithoutBraces)});
        added.waitForFinished();
        if (added.isError())
            return false;
    }
    return true;
}

} // namespace

class OtherAdvertisersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The phone's wait for its PC sees the others' reports in quick
    // succession; a report left queued for a wait already over crashed it.
    void thePhoneSendsToItsPcAmongOthers()
    {
        VirtualBluezBus bus;
        std::unique_ptr<PhoneProcess> pc;
        QVERIFY2(populateTheAir(bus, pc), qPrintable(bus.error()));
        QTemporaryDir outbox;
        QFile file(outbox.filePath(QStringLiteral("note.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("hello") == 5);
        file.close();

        constexpr int kRuns = 5;
        for (int run = 0; run < kRuns; ++run) {
            auto send = bus.phone({QStringLiteral("send"), QStringLiteral("PC"), file.fileName()});
            QVERIFY(send->finish(30000));
            QCOMPARE(send->process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(send->process().exitCode(), 0);
        }
        // Header, data and end packet of each run reached the PC.
        QTRY_COMPARE(pc->linesStartingWith(QStringLiteral("write ")).size(), kRuns * 3);
    }

    // The application's scan lists every one of them, each once.
    void theApplicationsScanListsThemAll()
    {
        VirtualBluezBus bus;
        std::unique_ptr<PhoneProcess> pc;
        QVERIFY2(populateTheAir(bus, pc), qPrintable(bus.error()));
        AppFixture fixture;
        Platform platform = fixture.platform();
        platform.createCentral = createBluezCentral;
        Application &state = fixture.makeApp(platform);
        state.start();
        QVERIFY(waitFor([&] { return state.bluetooth().central() && state.bluetooth().central()->state() == AdapterState::PoweredOn; }, 10000));
        for (int scan = 0; scan < 3; ++scan) {
            QVERIFY(finishes(state.scanner().start()));
            QVERIFY(waitFor([&] { return state.scanner().phones().size() == kOtherAdvertisers + 1; }, 20000));
            QVERIFY(finishes(state.scanner().stop()));
        }
        QStringList names;
        for (const DiscoveredPhone &phone : state.scanner().phones())
            names.append(phone.name.value_or(QString()));
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Other 1"), QStringLiteral("Other 2"), QStringLiteral("Other 3"), QStringLiteral("PC")}));
    }
};

QTEST_GUILESS_MAIN(OtherAdvertisersTest)
#include "other_advertisers_test.moc"
