#include "platform/async.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <chrono>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

class Beacon final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void ping(int value);
};

} // namespace

// The wait for a signal that a sender may emit many times: it ends once, by
// the first emission or by its limit, and leaves nothing behind that a later
// emission could run into (the sanitized build reports any touch).
class SignalWaitsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emissionsInARowEndTheWaitOnce()
    {
        Beacon beacon;
        int resumed = 0;
        std::optional<std::tuple<int>> got;
        const auto wait = [&]() -> QCoro::Task<> {
            got = co_await nextSignal(&beacon, &Beacon::ping, 5s);
            ++resumed;
        };
        wait();
        Q_EMIT beacon.ping(1);
        Q_EMIT beacon.ping(2); // before the loop has resumed the waiter
        QTRY_COMPARE(resumed, 1);
        QCOMPARE(got, std::optional<std::tuple<int>>(std::tuple<int>(1)));
        Q_EMIT beacon.ping(3);
        QTest::qWait(100);
        QCOMPARE(resumed, 1);
    }

    void theLimitEndsTheWaitWithNothing()
    {
        Beacon beacon;
        int resumed = 0;
        std::optional<std::tuple<int>> got{std::tuple<int>(0)};
        const auto wait = [&]() -> QCoro::Task<> {
            got = co_await nextSignal(&beacon, &Beacon::ping, 50ms);
            ++resumed;
        };
        wait();
        QTRY_COMPARE(resumed, 1);
        QCOMPARE(got, std::nullopt);
        Q_EMIT beacon.ping(1);
        QTest::qWait(100);
        QCOMPARE(resumed, 1);
    }

    // Also when its signal came first but the loop has not resumed the
    // waiter yet: the waiter must not go on later as if the sender still lived.
    void aSenderDestroyedEndsTheWaitAtOnce_data()
    {
        QTest::addColumn<bool>("signalledFirst");
        QTest::newRow("waiting") << false;
        QTest::newRow("signalled, resume still queued") << true;
    }

    void aSenderDestroyedEndsTheWaitAtOnce()
    {
        QFETCH(bool, signalledFirst);
        auto beacon = std::make_unique<Beacon>();
        int resumed = 0;
        std::optional<std::tuple<int>> got{std::tuple<int>(0)};
        const auto wait = [&]() -> QCoro::Task<> {
            got = co_await nextSignal(beacon.get(), &Beacon::ping, 5s);
            ++resumed;
        };
        wait();
        if (signalledFirst)
            Q_EMIT beacon->ping(7);
        beacon.reset();
        QCOMPARE(resumed, 1);
        QCOMPARE(got, std::nullopt);
        QTest::qWait(50);
        QCOMPARE(resumed, 1);
    }
};

QTEST_GUILESS_MAIN(SignalWaitsTest)
#include "test_signal_waits.moc"
