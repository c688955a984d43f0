/*
 * Checks the transfer speed, the time left and the label made from them. The tests pass a
 * timestamp with every sample, so seconds of transfer are played through without waiting. Samples
 * build on each other inside a test: a changed total, a falling byte count or `reset()` throws the
 * earlier ones away.
 */
#include "core/app_text.h"
#include "ui/receive/transfer_rate.h"

#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;

class TransferRateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rateAndTimeLeftOverTheWindow()
    {
        TransferRate rate;
        rate.sample(0, 10'000'000, 0ms);
        QVERIFY(!rate.bytesPerSecond()); // one sample says nothing
        rate.sample(100'000, 10'000'000, 200ms);
        QVERIFY(!rate.bytesPerSecond()); // too short a span to be more than noise
        for (int step = 1; step <= 10; ++step)
            rate.sample(step * 500'000, 10'000'000, std::chrono::milliseconds(step * 500));
        // 500 kB every half second.
        QCOMPARE(*rate.bytesPerSecond(), 1'000'000.0);
        QCOMPARE(*rate.secondsLeft(), 5); // 5 MB left at 1 MB/s
        // The label divides by 1024: 1,000,000 / 1024 = 976.6.
        QCOMPARE(rateLabel(rate, AppText(languageFromCode(QStringLiteral("en")))), QStringLiteral("976.6 KB/s · 0:05 left"));
        QCOMPARE(rateLabel(rate, AppText(languageFromCode(QStringLiteral("ja")))), QStringLiteral("976.6 KB/s · 残り 0:05"));

        rate.sample(6'000'000, 20'000'000, 5500ms);
        QVERIFY(!rate.bytesPerSecond()); // another total: another transfer, measured afresh

        // Only the last three seconds count: the transfer speeds up to 3 MB/s.
        rate.reset();
        for (int step = 0; step <= 14; ++step) {
            // Up to step 10 it moves 0.5 MB a step, then 1.5 MB, reaching 11 MB at step 14.
            const qint64 done = step <= 10 ? step * 500'000 : 5'000'000 + (step - 10) * 1'500'000;
            rate.sample(done, 20'000'000, std::chrono::milliseconds(step * 500));
        }
        // From 4 s (4 MB) to 7 s (11 MB).
        QCOMPARE(*rate.bytesPerSecond(), 7'000'000.0 / 3.0);
        QCOMPARE(*rate.secondsLeft(), 4); // 9 MB at 2.33 MB/s, rounded up
    }

    void aStallEndsInZero()
    {
        TransferRate rate;
        rate.sample(0, 1000, 0ms);
        rate.sample(500, 1000, 1000ms);
        QCOMPARE(*rate.bytesPerSecond(), 500.0);
        rate.sample(500, 1000, 5000ms);
        // The last three seconds now hold no progress: 500 bytes at both ends.
        rate.sample(500, 1000, 6000ms);
        QCOMPARE(*rate.bytesPerSecond(), 0.0);
        // At zero speed there is no time left to give, so the label shows the rate alone.
        QVERIFY(!rate.secondsLeft());
        QCOMPARE(rateLabel(rate, AppText(languageFromCode(QStringLiteral("en")))), QStringLiteral("0 B/s"));
    }

    void fewerBytesStartAnotherTransfer()
    {
        TransferRate rate;
        rate.sample(0, 1000, 0ms);
        rate.sample(900, 1000, 1000ms);
        // The total is unchanged, but going from 900 back to 100 starts afresh, and one sample
        // gives no rate.
        rate.sample(100, 1000, 1100ms);
        QVERIFY(!rate.bytesPerSecond());
        rate.reset();
        // With no samples the label is empty.
        QCOMPARE(rateLabel(rate, AppText(languageFromCode(QStringLiteral("ko")))), QString());
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("seconds") << qint64(3) << "0:03";
        QTest::newRow("minutes") << qint64(725) << "12:05";
        QTest::newRow("an hour") << qint64(3600) << "1:00:00";
        // 3723 = 3600 + 2 × 60 + 3; minutes get a leading zero only behind hours.
        QTest::newRow("hours") << qint64(3723) << "1:02:03";
    }

    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(seconds), text);
    }
};

QTEST_APPLESS_MAIN(TransferRateTest)
#include "test_transfer_rate.moc"
