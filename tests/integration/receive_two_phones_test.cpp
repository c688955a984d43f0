// The application on the BlueZ backend, receiving from two corvane-phone
// processes at once over the virtual BlueZ.
#include "virtual_bluez_fixture.h"

#include "app_fixture.h"

#include "app/application.h"
#include "platform/bluez/bluez_roles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The seed alone decides the content, so each run sends the same bytes. The buffer starts
// uninitialised and is filled in whole 32-bit words, so size has to be a multiple of four: 65536
// bytes are filled as 16384 words.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

class ReceiveTwoPhonesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The second phone sends a whole file while the first is in the middle
    // of a longer one: both arrive as sent, and nothing else.
    void aSecondPhoneSendsWhileTheFirstOneDoes()
    {
        // Locals go in reverse order, so the application and the fixture are gone before the bus
        // they talk over.
        VirtualBluezBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        AppFixture fixture;
        Platform platform = fixture.platform();
        platform.createPeripheral = [] { return createBluezPeripheral(); };
        auto state = std::make_unique<Application>(platform);
        state->start();
        QTRY_VERIFY_WITH_TIMEOUT(state->receiving().isReceiving(), 15000);
        const QString folder = *state->saveFolder().path();

        QTemporaryDir outbox;
        // Different seeds give the two files different content, so a packet stored in the wrong
        // file would change a digest below.
        const QByteArray longFile = randomBytes(4 * 1024 * 1024, 1);
        const QByteArray shortFile = randomBytes(64 * 1024, 2);
        for (const auto &[name, content] : {std::pair{QStringLiteral("long.bin"), longFile}, std::pair{QStringLiteral("short.bin"), shortFile}}) {
            QFile file(outbox.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }

        auto first = bus.phone({QStringLiteral("send"), *state->receiving().deviceName(), outbox.filePath(QStringLiteral("long.bin"))});
        // Two percent of 4 MiB is about 84 KB, so the long transfer is truly under way and has
        // nearly all of its data left when the second phone starts.
        QTRY_VERIFY_WITH_TIMEOUT(state->incoming().fileName() == QStringLiteral("long.bin") && state->incoming().progress() > 0.02, 60000);
        auto second = bus.phone({QStringLiteral("send"), *state->receiving().deviceName(), outbox.filePath(QStringLiteral("short.bin"))});
        QVERIFY(second->finish(120000));
        QVERIFY(first->finish(180000));
        QCOMPARE(first->process().exitCode(), 0);
        QCOMPARE(second->process().exitCode(), 0);
        // The phones' exit does not show that the application has listed both files yet, hence the
        // polling. The list is newest first, so index 1 is the file that ended earlier.
        QTRY_COMPARE_WITH_TIMEOUT(state->receivedFiles().recent().size(), 2, 60000);

        // The short file came to its end inside the long one.
        QCOMPARE(state->receivedFiles().recent().at(1), (ReceivedFile{QStringLiteral("short.bin"), shortFile.size(), folder + QStringLiteral("/short.bin")}));
        QCOMPARE(state->receivedFiles().recent().at(0), (ReceivedFile{QStringLiteral("long.bin"), longFile.size(), folder + QStringLiteral("/long.bin")}));
        QCOMPARE(sha256(fileContent(folder + QStringLiteral("/long.bin"))), sha256(longFile));
        QCOMPARE(sha256(fileContent(folder + QStringLiteral("/short.bin"))), sha256(shortFile));
        // Hidden entries are included so that a leftover partial file under a dot name would fail
        // the comparison too.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{QStringLiteral("long.bin"), QStringLiteral("short.bin")}));
        state->shutdown();
    }
};

QTEST_GUILESS_MAIN(ReceiveTwoPhonesTest)
#include "receive_two_phones_test.moc"
