#include "network_namespace.h"
#include "phone_upload_server.h"
#include "receiving_support.h"

#include "transfer/http/upload_server.h"
#include "transfer/upload_protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

const DiscoveredPhone kPhone{QStringLiteral("00000000-0000-0000-0000-a1b2c3d4e5f6"), QStringLiteral("Pixel"), {serviceId}};

QByteArray bytesOf(int size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + seed);
    return bytes;
}

// A loaded page with Bluetooth on and files in its save folder, all selected.
struct SendScene
{
    explicit SendScene(const QList<std::pair<QString, QByteArray>> &files)
        : state(makeLoaded(fixture))
    {
        for (const auto &[name, content] : files) {
            QFile file(*state.saveFolder().path() + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        finishes(state.folderFiles().refresh());
        state.folderFiles().selectAll();
    }
    static Application &makeLoaded(AppFixture &fixture)
    {
        fixture.initialCentralState = AdapterState::PoweredOn;
        return fixture.startLoaded();
    }
    FakeBleCentral &central() { return *fixture.central; }
    QString path(const QString &name) const { return *state.saveFolder().path() + QLatin1Char('/') + name; }
    bool send() { return finishes(state.sender().send(kPhone), 15000); }
    QStringList messages() const { return messagesInOrder(state); }
    // The counters of the running send; 0 between runs.
    qint64 sendTotal() const { return state.sender().job() ? state.sender().job()->totalBytes() : 0; }
    qint64 sendSent() const { return state.sender().job() ? state.sender().job()->sentBytes() : 0; }
    double sendValue() const { return state.sender().job() ? state.sender().job()->progress() : 0.0; }
    bool isReset() const { return !state.sender().isSending() && sendTotal() == 0 && sendSent() == 0 && sendValue() == 0; }
    bool chooseFast() { return finishes(state.mode().choose(TransferMode::Fast)); }

    AppFixture fixture;
    Application &state;
};

// The packets of one file as the phone gets them.
QList<QByteArray> packetsOf(const QString &name, const QByteArray &content, int packetSize)
{
    QList<QByteArray> packets{buildPacket(PacketType::Header, headerRecord(name, content.size()))};
    quint32 sequence = 0;
    for (const QByteArray &slice : slicesOf(content, packetSize))
        packets.append(buildPacket(PacketType::Data, slice, sequence++));
    packets.append(buildPacket(PacketType::End, {}));
    return packets;
}

// A phone's server that answers every connection with the bytes given, after
// reading the request head and, when asked, the whole body; then it closes.
class ScriptedPhoneServer
{
public:
    ScriptedPhoneServer(QByteArray reply, bool readsBody)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, reply, readsBody] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reply, readsBody] {
                received += socket->readAll();
                const qsizetype headEnd = received.indexOf("\r\n\r\n");
                if (headEnd < 0 || socket->property("answered").toBool())
                    return;
                const QByteArray head = received.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length: ");
                const qint64 length = at < 0 ? 0 : head.mid(at + 16).split('\r').first().toLongLong();
                if (readsBody && received.size() - headEnd - 4 < length)
                    return;
                socket->setProperty("answered", true);
                socket->write(reply);
                socket->disconnectFromHost();
            });
        });
    }
    QByteArray record(const QByteArray &token = "t0k") const
    {
        return R"({"protocol":"corvane-wifi-http","mode":"fast","host":"127.0.0.1","port":)" + QByteArray::number(m_server.serverPort())
               + R"(,"token":")" + token + R"("})";
    }

    QByteArray received; // everything that reached the server

private:
    QTcpServer m_server;
};

} // namespace

class SendStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanStartsAndStops()
    {
        SendScene sender({});
        Application &state = sender.state;
        state.scanner().handleDiscovered(kPhone);
        state.scanner().choose(kPhone);

        // Bluetooth off: the old list and choice stay.
        sender.central().setState(AdapterState::PoweredOff);
        QVERIFY(finishes(state.scanner().start()));
        QCOMPARE(sender.messages().last(), QStringLiteral("모바일 검색 불가: Bluetooth 상태를 확인해주세요."));
        QCOMPARE(state.scanner().phones().size(), 1);
        QVERIFY(state.scanner().choice() && !state.scanner().isScanning());

        sender.central().setState(AdapterState::PoweredOn);
        state.scanner().start(); // its first part runs before it waits
        QVERIFY(state.scanner().phones().isEmpty() && !state.scanner().choice() && state.scanner().isScanning());
        QVERIFY(waitFor([&] { return sender.messages().last() == QStringLiteral("모바일 수신 장치 검색 시작"); }));

        int refreshes = 0;
        connect(&state.scanner(), &PhoneScanner::changed, this, [&refreshes] { ++refreshes; });
        QVERIFY(finishes(state.scanner().stop()));
        QVERIFY(!state.scanner().isScanning());
        QCOMPARE(refreshes, 1);
        QCOMPARE(sender.messages().last(), QStringLiteral("모바일 검색 중지"));

        sender.central().failNext = QStringLiteral("startDiscovery");
        QVERIFY(finishes(state.scanner().start()));
        QVERIFY(!state.scanner().isScanning());
        QVERIFY(sender.messages().last().startsWith(QStringLiteral("모바일 검색 실패: PlatformError(org.bluez.Error.Failed")));

        QFile file(sender.path(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        file.close();
        QVERIFY(finishes(state.folderFiles().refresh()));
        state.folderFiles().selectAll();
        sender.central().holdCall = QStringLiteral("connect");
        state.sender().send(kPhone);
        QVERIFY(state.sender().isSending()); // no scan while a send runs, and no word about it
        const int lines = state.log().lines().size();
        QVERIFY(finishes(state.scanner().start()));
        QCOMPARE(state.log().lines().size(), lines);
        sender.central().release();
        QVERIFY(waitFor([&] { return !state.sender().isSending(); }));
    }

    void sendsEachFileAsPacketsAndReleasesTheLink()
    {
        const QByteArray photo = bytesOf(300);
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}, {QStringLiteral("photo.jpg"), photo}});
        Application &state = sender.state;
        QVERIFY(finishes(state.scanner().start()));
        sender.central().calls.clear();
        // Completion alone shows 100 %: until the last end packet the count stays short.
        bool fullTooEarly = false;
        sender.central().onWrite = [&](const QByteArray &packet) {
            if (sender.sendValue() >= 1.0 && packet != buildPacket(PacketType::End, {}))
                fullTooEarly = true;
        };

        QVERIFY(sender.send());
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("a.txt"), "abc", 128) + packetsOf(QStringLiteral("photo.jpg"), photo, 128));
        QVERIFY(!fullTooEarly);
        QCOMPARE(sender.central().calls,
                 (QStringList{QStringLiteral("stopDiscovery"), QStringLiteral("connect:") + kPhone.peerId,
                              QStringLiteral("discoverServices:") + kPhone.peerId, QStringLiteral("disconnect:") + kPhone.peerId}));
        QCOMPARE(sender.messages().mid(sender.messages().indexOf(QStringLiteral("전송 시작: 2개 파일, Pixel"))),
                 (QStringList{QStringLiteral("전송 시작: 2개 파일, Pixel"), QStringLiteral("전송 준비: 모바일 검색 중지"),
                              QStringLiteral("전송 준비: 모바일 연결 시도 (Pixel)"), QStringLiteral("모바일 연결됨: Pixel"),
                              QStringLiteral("전송 준비: 모바일 서비스 확인"), QStringLiteral("전송 준비 완료: 패킷 크기 128 B"),
                              QStringLiteral("파일 전송 시작: a.txt (3 B)"), QStringLiteral("파일 전송 완료: a.txt"),
                              QStringLiteral("파일 전송 시작: photo.jpg (300 B)"), QStringLiteral("파일 전송 완료: photo.jpg"),
                              QStringLiteral("선택 파일 전송 완료: 2개")}));
        QVERIFY(sender.isReset());
        QVERIFY(!state.scanner().isScanning());
        QCOMPARE(state.folderFiles().selected().size(), 2); // a send keeps the selection
    }

    void packetSizeFollowsTheLink_data()
    {
        QTest::addColumn<std::optional<int>>("writeLength");
        QTest::addColumn<int>("packetSize");
        QTest::newRow("512") << std::optional<int>(512) << 128;
        QTest::newRow("100") << std::optional<int>(100) << 95;
        QTest::newRow("23") << std::optional<int>(23) << 20;
        QTest::newRow("query fails: 180") << std::optional<int>() << 128;
    }
    void packetSizeFollowsTheLink()
    {
        QFETCH(std::optional<int>, writeLength);
        QFETCH(int, packetSize);
        const QByteArray content = bytesOf(300);
        SendScene sender({{QStringLiteral("f.bin"), content}});
        sender.central().writeLength = writeLength;
        QVERIFY(sender.send());
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("f.bin"), content, packetSize));
        QVERIFY(sender.messages().contains(QStringLiteral("전송 준비 완료: 패킷 크기 ") + QString::number(packetSize) + QStringLiteral(" B")));
    }

    void runsThatEndEarly_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failureLine");
        QTest::newRow("no transfer characteristic") << "services"
                                                    << "선택 파일 전송 실패: Bad state: 전송용 GATT characteristic을 찾지 못했습니다.";
        QTest::newRow("connect never completes") << "connect"
                                                 << "선택 파일 전송 실패: TimeoutError: connect did not finish within 200 ms";
        QTest::newRow("discovery fails") << "discoverServices"
                                         << "선택 파일 전송 실패: PlatformError(org.bluez.Error.Failed / Injected failure of discoverServices)";
        QTest::newRow("two write failures") << "writes"
                                            << "선택 파일 전송 실패: PlatformError(org.bluez.Error.Failed / Injected write failure)";
        QTest::newRow("standard phone in fast mode")
            << "standard phone" << "선택 파일 전송 실패: Bad state: 고속 Wi-Fi 연결 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다.";
    }
    void runsThatEndEarly()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failureLine);
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}});
        FakeBleCentral &central = sender.central();
        TransferTimeLimits limits;
        limits.connect = std::chrono::milliseconds(200);
        sender.state.sender().setLimits(limits);
        if (fault == QLatin1String("services"))
            central.services = {RemoteService{serviceId, {RemoteCharacteristic{QUuid::createUuid(), QStringLiteral("/x")}}}};
        else if (fault == QLatin1String("connect"))
            central.holdCall = QStringLiteral("connect");
        else if (fault == QLatin1String("discoverServices"))
            central.failNext = fault;
        else if (fault == QLatin1String("writes"))
            central.failWrites = 2;
        if (fault == QLatin1String("standard phone")) {
            QVERIFY(sender.chooseFast());
            central.readValue = QByteArray(R"({"mode":"standard"})");
        }

        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        QCOMPARE(messages.last(), failureLine);
        QVERIFY(central.calls.contains(QStringLiteral("disconnect:") + kPhone.peerId));
        QVERIFY(sender.isReset());
        QVERIFY(!messages.contains(QStringLiteral("선택 파일 전송 완료: 1개")));
        if (fault == QLatin1String("standard phone")) {
            QVERIFY(central.written.isEmpty());
            QVERIFY(messages.contains(QStringLiteral("고속 전송 불가: 모바일 앱이 일반 Bluetooth 모드로 응답했습니다.")));
            QVERIFY(messages.contains(QStringLiteral("전송 준비 완료: 패킷 크기 128 B")) == false);
        }
    }

    void oneFailedWriteCostsARetryOnly()
    {
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}});
        sender.central().failWrites = 1;
        QVERIFY(sender.send());
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("a.txt"), "abc", 128));
        QCOMPARE(sender.messages().last(), QStringLiteral("선택 파일 전송 완료: 1개"));
    }

    void emptyFilesEndWithTheCompletionLine()
    {
        SendScene sender({{QStringLiteral("empty.txt"), QByteArray()}});
        bool moved = false;
        sender.central().onWrite = [&](const QByteArray &) { moved = moved || sender.sendValue() != 0; };
        QVERIFY(sender.send());
        QVERIFY(!moved);
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("empty.txt"), {}, 128));
        QCOMPARE(sender.messages().last(), QStringLiteral("선택 파일 전송 완료: 1개"));
    }

    void refusalsBeforeTheRun()
    {
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}});
        Application &state = sender.state;
        // A file deleted after the list was made: the run ends untold.
        QVERIFY(QFile::remove(sender.path(QStringLiteral("a.txt"))));
        const int lines = state.log().lines().size();
        QVERIFY(!finishes(state.sender().send(kPhone))); // the size summation raises to the caller
        QCOMPARE(state.log().lines().size(), lines);
        QVERIFY(!state.sender().isSending() && sender.central().calls.isEmpty());

        state.folderFiles().clearSelection();
        QVERIFY(sender.send());
        QCOMPARE(sender.messages().last(), QStringLiteral("전송할 파일을 먼저 선택해주세요."));
        QVERIFY(sender.central().calls.isEmpty());
    }

    void cancelEndsTheRunAfterThePacketInFlight()
    {
        const QByteArray content = bytesOf(128 * 10);
        SendScene sender({{QStringLiteral("big.bin"), content}});
        Application &state = sender.state;
        sender.central().onWrite = [&](const QByteArray &) {
            if (sender.central().written.size() == 3)
                state.sender().cancel();
        };
        QVERIFY(sender.send());
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("big.bin"), content, 128).mid(0, 3));
        QCOMPARE(sender.messages().last(), QStringLiteral("전송 취소: big.bin"));
        QVERIFY(sender.central().calls.last().startsWith(QStringLiteral("disconnect:")));
        QVERIFY(sender.isReset());
    }

    void fastUploadsStopAtTheFirstFailure()
    {
        SendScene sender({{QStringLiteral("1.txt"), QByteArray("one")},
                       {QStringLiteral("2.txt"), QByteArray("two")},
                       {QStringLiteral("3.txt"), QByteArray("three")}});
        PhoneUploadServer phone({{2, {500, QByteArray("{\"ok\":false}")}}});
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        QVERIFY(sender.send());
        QCOMPARE(phone.received, (QList<std::pair<QString, QByteArray>>{{QStringLiteral("1.txt"), QByteArray("one")}}));
        QCOMPARE(phone.tokens, (QStringList{QStringLiteral("t0k"), QStringLiteral("t0k")})); // the third never tried
        QVERIFY(sender.central().written.isEmpty()); // no fall back to Bluetooth
        const QStringList messages = sender.messages();
        QVERIFY(messages.contains(QStringLiteral("고속 전송 사용: 127.0.0.1")));
        QVERIFY(messages.contains(QStringLiteral("고속 HTTP 연결 시도: 127.0.0.1:%1/upload").arg(phone.port())));
        QVERIFY(messages.contains(QStringLiteral("고속 HTTP 전송 완료: 1.txt")));
        QVERIFY(messages.contains(
            QStringLiteral("고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(응답 확인, 파일명: 2.txt): Bad state: HTTP 500: {\"ok\":false}")));
        QCOMPARE(messages.last(), QStringLiteral("선택 파일 전송 실패: Bad state: 고속 Wi-Fi 전송 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));
        QVERIFY(sender.isReset());
    }

    void whatThePhoneAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line"); // the last line of the upload
        QTest::newRow("204, no body") << 204 << QByteArray() << "고속 HTTP 전송 완료: a.txt";
        QTest::newRow("403, no body") << 403 << QByteArray()
                                      << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(응답 확인, 파일명: a.txt): Bad state: HTTP 403: ";
        QTest::newRow("body not UTF-8") << 200 << QByteArray("\xff")
                                        << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(응답 확인, 파일명: a.txt): Bad state: The response is not UTF-8";
        QTest::newRow("nobody listens") << 0 << QByteArray()
                                        << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(HTTP 연결, 파일명: a.txt): "
                                           "PlatformError(ConnectionRefusedError / Connection refused)";
    }
    void whatThePhoneAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}});
        PhoneUploadServer phone({{1, {status, body}}});
        QString record = QString::fromUtf8(phone.record());
        if (status == 0) {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            const quint16 port = closed.serverPort();
            closed.close(); // a port that nobody listens on
            record.replace(QString::number(phone.port()), QString::number(port));
        }
        QVERIFY(sender.chooseFast());
        sender.central().readValue = record.toUtf8();
        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        const qsizetype at = messages.indexOf(line);
        QVERIFY2(at > 0, qPrintable(messages.join(u'\n')));
        if (status == 204)
            QCOMPARE(messages.at(at - 1), QStringLiteral("고속 HTTP 응답 수신: HTTP 204"));
        if (status == 0)
            QVERIFY(!messages.contains(QStringLiteral("고속 HTTP 연결 완료: a.txt")));
    }

    // What reaches a phone and what its replies mean, byte by byte.
    void theUploadOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readsBody");
        QTest::addColumn<QString>("line"); // the last line of the upload
        QTest::newRow("interim 100, then a body that ends with the connection")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"ok\":true}") << true
            << "고속 HTTP 전송 완료: a.txt";
        QTest::newRow("a refusal before the body")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 4\r\n\r\nbig!") << false
            << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(응답 확인, 파일명: a.txt): Bad state: HTTP 413: big!";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true
                                  << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: a.txt): "
                                     "PlatformError(http-bad-response / bad version)";
        QTest::newRow("closed without a reply") << QByteArray() << true
                                                << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: a.txt): "
                                                   "PlatformError(RemoteHostClosedError / The remote host closed the connection)";
    }
    void theUploadOnTheWire()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readsBody);
        QFETCH(QString, line);
        const QByteArray content = bytesOf(3 * 1024 * 1024, 5);
        SendScene sender({{QStringLiteral("a.txt"), content}});
        ScriptedPhoneServer phone(reply, readsBody);
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        QVERIFY2(messages.contains(line), qPrintable(messages.join(u'\n')));
        const QByteArray head = phone.received.left(phone.received.indexOf("\r\n\r\n") + 4);
        QVERIFY(head.startsWith("POST /upload HTTP/1.1\r\nHost: 127.0.0.1:"));
        QVERIFY(head.contains("\r\nContent-Length: 3145728\r\n"));
        QVERIFY(head.contains("\r\nx-corvane-token: t0k\r\n"));
        QVERIFY(!head.toLower().contains("transfer-encoding"));
        if (readsBody)
            QVERIFY(phone.received.mid(head.size()) == content);
    }

    // A token from the phone's record that would end its header line is
    // refused before anything is sent.
    void aTokenCannotAddHeaders()
    {
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}});
        ScriptedPhoneServer phone("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true);
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record(R"(t0k\r\nx-corvane-filename: evil)");
        QVERIFY(sender.send());
        QVERIFY(phone.received.isEmpty());
        QVERIFY2(sender.messages().contains(QStringLiteral("고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(HTTP 연결, 파일명: a.txt): "
                                                           "PlatformError(http-bad-header / The header x-corvane-token cannot be sent)")),
                 qPrintable(sender.messages().join(u'\n')));
    }

    void fastUploadDeliversWholeFiles()
    {
        const QByteArray big = bytesOf(5 * 1024 * 1024 + 17, 9);
        SendScene sender({{QStringLiteral("한글 이름 파일.bin"), big}, {QStringLiteral("empty.txt"), QByteArray()}});
        PhoneUploadServer phone;
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        QList<qint64> progress;
        connect(&sender.state.sender(), &Sender::changed, this, [&] { progress.append(sender.sendSent()); });
        QVERIFY(sender.send());
        // In list order: by path, so the Korean name comes last.
        QCOMPARE(phone.received.size(), 2);
        QCOMPARE(phone.received.at(0), (std::pair<QString, QByteArray>{QStringLiteral("empty.txt"), QByteArray()}));
        QCOMPARE(phone.received.at(1).first, QStringLiteral("한글 이름 파일.bin"));
        QVERIFY(phone.received.at(1).second == big);
        // The progress moves by blocks of 2 MiB and shows the end only at completion.
        const qint64 block = 2 * 1024 * 1024;
        QVERIFY(std::all_of(progress.cbegin(), progress.cend(),
                            [&](qint64 sent) { return sent % block == 0 || sent == big.size() - 1 || sent == big.size(); }));
        QVERIFY(progress.contains(big.size()));
        QVERIFY(sender.messages().contains(QStringLiteral("고속 HTTP 응답 수신: HTTP 200 / {\"ok\":true,\"name\":\"empty.txt\"}")));
        QVERIFY(sender.messages().contains(QStringLiteral("고속 HTTP 전송 시작: 한글 이름 파일.bin (5.0 MB)")));
        QCOMPARE(sender.messages().last(), QStringLiteral("선택 파일 전송 완료: 2개"));
    }
};

int main(int argc, char **argv)
{
    enterTestNetworkNamespace(argc, argv);
    QCoreApplication application(argc, argv);
    SendStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_send_state.moc"
