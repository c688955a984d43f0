/*
 * Pins down the texts shown for byte counts and for errors. Sizes are checked row by row at the
 * borders where the unit or the rounding changes, errors by one comparison for each form of
 * description.
 */
#include "platform/errors.h"
#include "core/file_size_formatter.h"

#include <QTest>

using namespace corvane;

class FormatBytesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 B";
        // A negative count stays in bytes.
        QTest::newRow("negative") << qint64(-5) << "-5 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // 1280 / 1024 is exactly 1.25, which rounding half to even would turn into 1.2.
        QTest::newRow("exact half rounds up (1.25)") << qint64(1280) << "1.3 KB";
        QTest::newRow("exact half rounds up (1.75)") << qint64(1792) << "1.8 KB";
        // 1075 / 1024 is about 1.0498.
        QTest::newRow("below the half rounds down") << qint64(1075) << "1.0 KB";
        // The unit is chosen before rounding: 1048575 is still below 1 MB, and 1023.999 then
        // rounds to 1024.0.
        QTest::newRow("just below a megabyte") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1 GiB") << qint64(1073741824) << "1.0 GB";
        QTest::newRow("5 GiB") << qint64(5368709120) << "5.0 GB";
        QTest::newRow("packet size") << qint64(128) << "128 B";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(corvane::formatBytes(bytes), expected);
    }

    void describeErrorForms()
    {
        // The parts given are joined by ` / `, and missing ones leave no gap or separator.
        QCOMPARE(describeError(PlatformError(QStringLiteral("7"))), QStringLiteral("PlatformError(7)"));
        QCOMPARE(describeError(PlatformError(QStringLiteral("7"), QStringLiteral("busy"))), QStringLiteral("PlatformError(7 / busy)"));
        QCOMPARE(describeError(PlatformError(QStringLiteral("7"), QStringLiteral("busy"), QStringLiteral("hci0"))),
                 QStringLiteral("PlatformError(7 / busy / hci0)"));
        QCOMPARE(describeError(StateError(QStringLiteral("HOME 경로를 찾을 수 없습니다."))),
                 QStringLiteral("Bad state: HOME 경로를 찾을 수 없습니다."));
        // Any other standard exception is described by its bare `what()` text.
        QCOMPARE(describeError(std::runtime_error("plain")), QStringLiteral("plain"));
    }
};

QTEST_GUILESS_MAIN(FormatBytesTest)
#include "test_format_bytes.moc"
