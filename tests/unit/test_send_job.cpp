// One send job alone: a fake phone behind a fake central, a file in a temporary folder.
#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "services/activity_log.h"
#include "services/send/phone_scanner.h"
#include "services/send/send_job.h"
#include "transfer/packets.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

// Lets addColumn and QFETCH carry the type through Qt's meta-type system. The macro has to stand
// at global scope, outside the namespaces below.
Q_DECLARE_METATYPE(corvane::SendJob::Result)
Q_DECLARE_METATYPE(corvane::TransferMode)

namespace {

const QString kPeer = QStringLiteral("00000000-0000-0000-0000-0000000000a1");

// How the fake phone lets the run down.
enum class Fault { None, ConnectFails, NoTransferService, AnswersStandardRecord };

// Everything one run needs, built in declaration order: the log takes the clock and the scanner
// takes the log. `job` comes last so that it is destroyed first, before the central, scanner and
// log it was given. Moving a member can break either end of that.
struct Sending
{
    // The members exist before this body runs, so `path()` already points into the temporary
    // folder. `file` is closed at the end of the constructor, which puts the bytes on disk before
    // a job can read them.
    explicit Sending(const QByteArray &bytes)
    {
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        central.setState(AdapterState::PoweredOn);
    }

    QString path() const { return folder.path() + QStringLiteral("/a.bin"); }

    SendJob &makeJob(qint64 size)
    {
        // The size goes in twice, in the list beside the path and once alone; with a single file
        // the two agree.
        SendJob::Setup setup{DiscoveredPhone{kPeer, QStringLiteral("Pixel"), {serviceId}}, QStringLiteral("Pixel"), {path()}, {size}, size, {}};
        // The mode is read through the callback when the job asks for it, so a test may still
        // change `mode` after this. The callback holds `this`, so the object must not move while
        // the job lives.
        job = std::make_unique<SendJob>(central, scanner, [this] { return mode; }, log, std::move(setup));
        return *job;
    }

    // The file as the phone would put it back together: header, data in order, end.
    QByteArray reassembled() const
    {
        QByteArray data;
        for (const QByteArray &write : central.written) {
            const std::optional<Packet> packet = splitPacket(write);
            // Packets are joined in the order they were written; sequence numbers aren't looked
            // at, so a wrong one would go unnoticed here.
            if (packet && packet->type == static_cast<quint8>(PacketType::Data))
                data += packet->payload;
        }
        return data;
    }

    QTemporaryDir folder;
    FakeClock clock;
    ActivityLog log{clock};
    FakeBleCentral central;
    PhoneScanner scanner{log, [] { return false; }};
    TransferMode mode = TransferMode::Standard;
    std::unique_ptr<SendJob> job;
};

} // namespace

class TestSendJob final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theRunEndsWithItsResult_data()
    {
        // Each row gives the mode, the fault to plant, the result expected and the start of the
        // last log line.
        QTest::addColumn<TransferMode>("mode");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<SendJob::Result>("result");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("sent over Bluetooth") << TransferMode::Standard << Fault::None << SendJob::Result::Sent
                                             << QStringLiteral("선택 파일 전송 완료: 1개");
        // The line is given only up to the colon, leaving the text of the connection error open.
        QTest::newRow("connect fails") << TransferMode::Standard << Fault::ConnectFails << SendJob::Result::Failed
                                       << QStringLiteral("선택 파일 전송 실패: ");
        QTest::newRow("no transfer service") << TransferMode::Standard << Fault::NoTransferService << SendJob::Result::Failed
                                             << QStringLiteral("선택 파일 전송 실패: Bad state: 전송용 GATT characteristic을 찾지 못했습니다.");
        // In fast mode a phone that answers with the standard record makes the run fail; it must
        // not fall back to Bluetooth.
        QTest::newRow("fast, the phone answers standard")
            << TransferMode::Fast << Fault::AnswersStandardRecord << SendJob::Result::Failed
            << QStringLiteral("선택 파일 전송 실패: Bad state: 고속 Wi-Fi 연결 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다.");
    }

    void theRunEndsWithItsResult()
    {
        QFETCH(TransferMode, mode);
        QFETCH(Fault, fault);
        QFETCH(SendJob::Result, result);
        QFETCH(QString, lastLine);
        // 1003 bytes with a tail unlike the rest, so that a lost or misplaced end shows in the
        // comparison.
        const QByteArray bytes = QByteArray(1000, 'q') + "end";
        Sending sending(bytes);
        sending.mode = mode;
        // Faults are planted before the job runs, as the run meets them on its way: connecting,
        // looking for the service, reading the phone's answer.
        if (fault == Fault::ConnectFails)
            sending.central.failNext = QStringLiteral("connect");
        if (fault == Fault::NoTransferService)
            sending.central.services.clear();
        if (fault == Fault::AnswersStandardRecord)
            sending.central.readValue = "{\"mode\":\"standard\"}";
        SendJob &job = sending.makeJob(bytes.size());

        QVERIFY(finishes(job.run()));
        QCOMPARE(job.result(), result);
        const QStringList messages = messagesInOrder(sending.log);
        QCOMPARE(messages.first(), QStringLiteral("전송 시작: 1개 파일, Pixel"));
        QVERIFY2(messages.last().startsWith(lastLine), qPrintable(messages.last()));
        // The link is released on every path.
        QCOMPARE(sending.central.calls.last(), QStringLiteral("disconnect:") + kPeer);
        // Packets are compared only for a run that got through: the header first with the bare
        // file name, without its folder, and the end packet last.
        if (result == SendJob::Result::Sent) {
            QCOMPARE(sending.reassembled(), bytes);
            const std::optional<Packet> header = splitPacket(sending.central.written.first());
            QVERIFY(header && header->type == static_cast<quint8>(PacketType::Header));
            QCOMPARE(parseHeaderRecord(header->payload).name, QStringLiteral("a.bin"));
            QCOMPARE(splitPacket(sending.central.written.last())->type, static_cast<quint8>(PacketType::End));
            QCOMPARE(job.progress(), 1.0);
        } else {
            // These failures all come before the first packet, so not even a header may have gone
            // out.
            QVERIFY(sending.central.written.isEmpty());
        }
    }

    // Cancel while a packet is written ends the run after that packet:
    // nothing more is written, the link is released and the log names the file.
    void cancelEndsTheRun()
    {
        // Large enough that data packets would have to follow the header if the cancel were
        // ignored.
        const QByteArray bytes(5000, 'c');
        Sending sending(bytes);
        SendJob &job = sending.makeJob(bytes.size());
        // Cancels from inside the central's write, while the job is still in the middle of
        // sending. The hook holds a reference to the job, which stays valid because `sending` owns
        // it to the end of the test.
        sending.central.onWrite = [&job](const QByteArray &) { job.cancel(); };

        QVERIFY(finishes(job.run()));
        QCOMPARE(job.result(), SendJob::Result::Cancelled);
        QVERIFY(job.isCancelled());
        QCOMPARE(sending.central.written.size(), 1); // the header, then nothing
        QCOMPARE(messagesInOrder(sending.log).last(), QStringLiteral("전송 취소: a.bin"));
        QCOMPARE(sending.central.calls.last(), QStringLiteral("disconnect:") + kPeer);
    }
};

QTEST_GUILESS_MAIN(TestSendJob)
#include "test_send_job.moc"
