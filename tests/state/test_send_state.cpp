/*
 * Drives the sending side of a loaded application against a fake Bluetooth central and, for fast
 * mode, against small HTTP servers on loopback. A test builds a scene with its files, prepares
 * faults on the central or hands it the record of a phone server, then runs one send and waits for
 * it to end. What it judges afterwards is the order of the log lines, the packets or HTTP bytes
 * that reached the phone, the calls made on the central, and whether the counters are back at 0. A
 * finished send says nothing about success, because failed, refused and cancelled runs finish as
 * well; the log lines tell these apart. Faults, limits and the record have to be set before the
 * send starts.
 */
#include "network_namespace.h"
#include "phone_upload_server.h"
#include "receiving_support.h"

#include "transfer/http/upload_client_limits.h"
#include "transfer/http/upload_server.h"
#include "transfer/upload_protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include <limits>
#include <memory>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

// Makes the limits known to Qt's meta-type system, so that a data table can hold them as a column.
// The macro belongs at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(corvane::UploadClientLimits)

namespace {

// The tests spell out expected results from this value: the id returns in the central's connect
// and disconnect calls, the name in the log lines.
const DiscoveredPhone kPhone{QStringLiteral("00000000-0000-0000-0000-a1b2c3d4e5f6"), QStringLiteral("Pixel"), {serviceId}};

// Gives repeatable content in which shifted or lost bytes show: with seed 1 it runs 1, 32, 63, 94
// and so on. As 31 is odd, the pattern repeats after 256 bytes, so two neighbouring 128-byte
// packets differ while packets 0 and 2 carry the same data and differ by sequence number alone.
// The product is computed in int, which holds for sizes up to about 69 million; the largest here
// is 32 MiB.
QByteArray bytesOf(int size, int seed = 1)
{
    // Leaving the buffer unset is fine because the loop writes each byte before anything reads it.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + seed);
    return bytes;
}

// A loaded page with Bluetooth on and files in its save folder, all selected.
struct SendScene
{
    // Ends with the files on disk, listed and selected, so a test can send at once. With an empty
    // list the page is loaded but nothing from the save folder is selected.
    explicit SendScene(const QList<std::pair<QString, QByteArray>> &files)
        : state(makeLoaded(fixture))
    {
        for (const auto &[name, content] : files) {
            QFile file(*state.saveFolder().path() + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        // The refresh has to be over before the selection, since selectAll can only take in files
        // that the listing already knows.
        finishes(state.folderFiles().refresh());
        state.folderFiles().selectAll();
    }
    // Static because it runs in the initialiser list, while state is not bound yet. The adapter
    // state goes into the fixture before startLoaded, so the application finds Bluetooth on from
    // its first look.
    static Application &makeLoaded(AppFixture &fixture)
    {
        fixture.initialCentralState = AdapterState::PoweredOn;
        return fixture.startLoaded();
    }
    FakeBleCentral &central() { return *fixture.central; }
    QString path(const QString &name) const { return *state.saveFolder().path() + QLatin1Char('/') + name; }
    // True means that the send ended within 15 seconds, not that it worked: the tests for failures
    // and for cancelling expect true here too. Check the last log line for the outcome.
    bool send() { return finishes(state.sender().send(kPhone), 15000); }
    QStringList messages() const { return messagesInOrder(state); }
    // The counters of the running send; 0 between runs.
    qint64 sendTotal() const { return state.sender().job() ? state.sender().job()->totalBytes() : 0; }
    // Reads through the job pointer on each call, so it can be used inside onWrite and changed
    // handlers to follow a running send, and it falls back to 0 when the job is gone.
    qint64 sendSent() const { return state.sender().job() ? state.sender().job()->sentBytes() : 0; }
    double sendValue() const { return state.sender().job() ? state.sender().job()->progress() : 0.0; }
    // Without a job the three counters read 0 by themselves; the check therefore bites when a job
    // is left over after the run or when the sender still claims to be sending.
    bool isReset() const { return !state.sender().isSending() && sendTotal() == 0 && sendSent() == 0 && sendValue() == 0; }
    bool chooseFast() { return finishes(state.mode().choose(TransferMode::Fast)); }
    // Starts from the sender's current limits and replaces only the upload part, so the Bluetooth
    // limits, such as the one for connect, keep their values.
    void setUploadLimits(const UploadClientLimits &upload)
    {
        TransferTimeLimits limits = state.sender().limits();
        limits.upload = upload;
        state.sender().setLimits(limits);
    }

    // Has to stand before state: members are initialised in the order of declaration, and
    // makeLoaded needs a finished fixture.
    AppFixture fixture;
    // A reference to the application that startLoaded returned. It is good only while that
    // application exists, so nothing here may be used after destroyApp except the fixture itself.
    Application &state;
};

// The packets of one file as the phone gets them.
QList<QByteArray> packetsOf(const QString &name, const QByteArray &content, int packetSize)
{
    // One header with name and size, then the data packets, then an empty end packet. For 300
    // bytes at packet size 128 the slices are 128, 128 and 44 bytes, which makes five packets with
    // data sequences 0, 1 and 2.
    QList<QByteArray> packets{buildPacket(PacketType::Header, headerRecord(name, content.size()))};
    quint32 sequence = 0;
    // The counter is local and passed before it is raised, so the numbering starts at 0 again for
    // each file.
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
    // Installs the whole behaviour up front; after this it runs from the event loop. The reply and
    // the body switch are copied into the handlers, so the caller's arguments need not outlive the
    // constructor.
    ScriptedPhoneServer(QByteArray reply, bool readsBody)
    {
        // No port is given, so the system picks a free one; port() and record() pass it on.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, reply, readsBody] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // With the socket as context the handler goes away together with its socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reply, readsBody] {
                // The request may come in many pieces, so the head is searched for again in all
                // bytes gathered so far. The buffer is shared by the connections, which suits
                // tests that upload one file.
                received += socket->readAll();
                const qsizetype headEnd = received.indexOf("\r\n\r\n");
                // Bytes that arrive after the reply are still gathered in received, but the mark
                // on the socket keeps a second reply from being written.
                if (headEnd < 0 || socket->property("answered").toBool())
                    return;
                // Lower case makes the search independent of how the client spells the header
                // name.
                const QByteArray head = received.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length: ");
                // 16 is the length of "content-length: ". From "content-length: 3145728\r\nx-..."
                // the part up to the carriage return gives 3145728; without the header the length
                // counts as 0 and the reply goes out right after the head.
                const qint64 length = at < 0 ? 0 : head.mid(at + 16).split('\r').first().toLongLong();
                // The 4 bytes taken off are the blank line that ends the head; what remains is the
                // body received so far.
                if (readsBody && received.size() - headEnd - 4 < length)
                    return;
                socket->setProperty("answered", true);
                socket->write(reply);
                // Closes once the pending reply has been written. With an empty reply the client
                // sees nothing but the end of the connection.
                socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Path and token go into the JSON as they are, without escaping. A caller can thus pass an
    // escape such as \r\n in a raw string and have the JSON parser on the other side turn it into
    // real control characters.
    QByteArray record(const QByteArray &token = "t0k", const QByteArray &path = "/upload") const
    {
        return R"({"protocol":"corvane-wifi-http","mode":"fast","host":"127.0.0.1","port":)" + QByteArray::number(m_server.serverPort())
               + R"(,"path":")" + path + R"(","token":")" + token + R"("})";
    }

    QByteArray received; // everything that reached the server

private:
    QTcpServer m_server;
};

// A phone's server on loopback that misbehaves as told. It counts the body
// bytes it reads and notes when it sees the connection end.
class MisbehavingPhone
{
public:
    enum class Behaviour {
        NeverAccepts, // its backlog is full: a connect never completes
        NeverHandshakes, // takes the connection, never answers the TLS ClientHello
        StopsReading, // reads the head and 1 MiB of the body, then nothing more
        NeverReplies, // reads the whole body and never answers
        ReadsSlowly, // a slow link: 64 KiB every 40 ms through a small window, then 200
        AnswersFirst, // answers 200 right after the head and reads on
        AnswersFirstAndCloses, // answers 200 right after the head and closes
    };

    // The order matters: the backlog size takes effect at listen, and the receive buffer has to be
    // set before a client connects.
    explicit MisbehavingPhone(Behaviour behaviour)
        : m_behaviour(behaviour)
    {
        if (behaviour == Behaviour::NeverAccepts)
            m_server.setListenBacklogSize(0);
        m_server.listen(QHostAddress::LocalHost);
        if (behaviour == Behaviour::ReadsSlowly) {
            // Inherited by the connections it accepts: the window stays small,
            // so what the sender has handed over is what the phone has read, give or take.
            const int size = 64 * 1024;
            ::setsockopt(static_cast<int>(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        if (behaviour == Behaviour::NeverAccepts) {
            // Nothing is taken off the queue from here on, so connections that the kernel
            // completed keep filling it.
            m_server.pauseAccepting();
            fillBacklog();
            // No handler for new connections is installed, because this phone is not meant to hand
            // one out.
            return;
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied;
            // take() keeps the first.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                take(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QByteArray record() const
    {
        // The https address makes the client begin a TLS handshake, which this phone leaves
        // unanswered. The other behaviours name host and port and are spoken to in plain HTTP.
        if (m_behaviour == Behaviour::NeverHandshakes)
            return R"({"protocol":"corvane-wifi-http","mode":"fast","url":"https:)" "//127.0.0.1:" + QByteArray::number(port())
                   + R"(/upload","token":"t0k"})";
        return R"({"protocol":"corvane-wifi-http","mode":"fast","host":"127.0.0.1","port":)" + QByteArray::number(port())
               + R"(,"token":"t0k"})";
    }
    // Reads again whatever still comes, so that the end of the connection is
    // seen. (One that never handshakes reads all along.)
    void readOn()
    {
        if (!m_socket || m_behaviour == Behaviour::NeverHandshakes)
            return;
        m_stopped = false;
        // Zero means no limit, so Qt drains the connection into memory by itself and reaches its
        // end. This is the decisive step for StopsReading: there the read() below takes one more
        // chunk and halts again, because bodyBytes is already past 1 MiB.
        m_socket->setReadBufferSize(0);
        read();
    }
    // Connections to the phone that a client still tries to open.
    int connectsUnderWay() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        int count = 0;
        // The table writes ports as four upper-case hex digits: port 8080 appears as 1F90, at the
        // end of an entry such as 0100007F:1F90.
        const QByteArray remote = QByteArray::number(port(), 16).rightJustified(4, '0').toUpper();
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 2 is the remote address and field 3 the state. The heading and the empty last
            // line drop out through these checks.
            if (fields.size() > 3 && fields.at(2).endsWith(':' + remote) && fields.at(3) == "02") // SYN_SENT
                ++count;
        }
        return count;
    }

    qint64 bodyBytes = 0;
    // Doubles as the state of the parser: -1 means that the head is not complete yet, and a value
    // from 0 up means that further bytes belong to the body.
    qint64 announcedLength = -1;
    // Set by a close or by an error, as a client that gives up may end the connection in either
    // way.
    bool sawEnd = false;

private:
    void fillBacklog()
    {
        // Connect until one is left waiting: the backlog is full from then on.
        for (int i = 0; i < 4; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, port());
            // The kernel finishes a handshake without the server accepting it, so this succeeds
            // while the queue has room. The first attempt still open after 300 ms shows that the
            // queue is full and ends the loop.
            const bool connected = filler->waitForConnected(300);
            m_fillers.push_back(std::move(filler));
            if (!connected)
                return;
        }
    }

    void take(QTcpSocket *socket)
    {
        // Only the first connection is served. A later one is dropped and leaves the counters
        // alone.
        if (m_socket) {
            socket->deleteLater();
            return;
        }
        m_socket = socket;
        const auto ended = [this] { sawEnd = true; };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, ended);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, ended);
        if (m_behaviour == Behaviour::NeverHandshakes) {
            // The ClientHello is read and thrown away, so the client waits for an answer while the
            // end of the connection can still be noticed. bodyBytes stays 0.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            return;
        }
        // Without this cap Qt would keep moving bytes from the kernel into memory although read()
        // is not called, and the sender would not feel that the phone has stopped or is slow.
        if (m_behaviour == Behaviour::StopsReading || m_behaviour == Behaviour::ReadsSlowly)
            socket->setReadBufferSize(64 * 1024);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
            // A slow phone reads on arrival only until the head is complete; after that the timer
            // alone sets the pace.
            if (m_behaviour != Behaviour::ReadsSlowly || announcedLength < 0)
                read();
        });
        if (m_behaviour == Behaviour::ReadsSlowly) {
            // 64 KiB every 40 ms is about 1.6 MB per second, so a body of 4 MiB takes 64 ticks or
            // some 2.6 seconds.
            QObject::connect(&m_pace, &QTimer::timeout, socket, [this] { read(64 * 1024); });
            m_pace.start(40);
        }
    }

    // Takes at most the given number of bytes, in chunks of up to 64 KiB, and moves from head to
    // body on the way. It returns early when the phone has stopped or nothing is waiting, so it
    // may be called at any time after take().
    void read(qint64 most = std::numeric_limits<qint64>::max())
    {
        while (!m_stopped && most > 0 && m_socket->bytesAvailable() > 0) {
            const QByteArray bytes = m_socket->read(std::min<qint64>(most, 64 * 1024));
            most -= bytes.size();
            if (announcedLength < 0) {
                // The head can arrive in pieces and is collected until its blank line is there;
                // the chunks up to then count for no body bytes.
                m_head += bytes;
                const qsizetype end = m_head.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                const QByteArray head = m_head.left(end).toLower();
                const qsizetype at = head.indexOf("content-length: ");
                announcedLength = at < 0 ? 0 : head.mid(at + 16).split('\r').first().toLongLong();
                // The chunk that completes the head may carry the start of the body. With 1000
                // bytes collected and the blank line at 196, 800 of them are body.
                bodyBytes = m_head.size() - end - 4;
                // Called after announcedLength is set and once per connection, because this branch
                // is not entered again.
                headRead();
            } else {
                bodyBytes += bytes.size();
            }
            // Checked per chunk, so the phone stops at 1 MiB or up to one chunk beyond it. Bytes
            // in Qt's and the kernel's buffers are not counted.
            if (m_behaviour == Behaviour::StopsReading && bodyBytes >= 1024 * 1024)
                m_stopped = true;
            // The mark keeps further timer ticks from answering again. NeverReplies has no branch
            // here, so it takes the whole body in silence.
            if (bodyBytes >= announcedLength && m_behaviour == Behaviour::ReadsSlowly && !m_answered) {
                m_answered = true;
                m_socket->write("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
            }
        }
    }

    // Answers ahead of the body for the two early behaviours and does nothing for the others. The
    // reading goes on in the caller's loop.
    void headRead()
    {
        if (m_behaviour != Behaviour::AnswersFirst && m_behaviour != Behaviour::AnswersFirstAndCloses)
            return;
        m_answered = true;
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
        if (m_behaviour == Behaviour::AnswersFirstAndCloses)
            m_socket->disconnectFromHost();
    }

    Behaviour m_behaviour;
    QTcpServer m_server;
    // Becomes null when the socket is destroyed, which readOn() relies on. While it is set, take()
    // turns further connections away.
    QPointer<QTcpSocket> m_socket;
    // Keeps the filling connections open for as long as the phone exists.
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
    QTimer m_pace;
    QByteArray m_head;
    bool m_stopped = false;
    bool m_answered = false;
};

} // namespace

// Qt Test runs the private slots one by one, and a slot with the suffix _data fills the table for
// the slot of the same name. Each test, and each row of a table, builds its own scene, so nothing
// carries over.
class SendStateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanStartsAndStops()
    {
        SendScene sender({});
        Application &state = sender.state;
        // The phone is handed over directly, without a scan, to give the list and the choice
        // something to lose.
        state.scanner().handleDiscovered(kPhone);
        state.scanner().choose(kPhone);

        // Bluetooth off: the old list and choice stay.
        sender.central().setState(AdapterState::PoweredOff);
        // The start finishes although Bluetooth is off; the refusal shows in the log line and in
        // the scanner not running.
        QVERIFY(finishes(state.scanner().start()));
        QCOMPARE(sender.messages().last(), QStringLiteral("모바일 검색 불가: Bluetooth 상태를 확인해주세요."));
        QCOMPARE(state.scanner().phones().size(), 1);
        QVERIFY(state.scanner().choice() && !state.scanner().isScanning());

        sender.central().setState(AdapterState::PoweredOn);
        state.scanner().start(); // its first part runs before it waits
        // Read before the event loop turns, so it proves that the list and the choice are cleared
        // in the synchronous part of start(), not when the central answers.
        QVERIFY(state.scanner().phones().isEmpty() && !state.scanner().choice() && state.scanner().isScanning());
        QVERIFY(waitFor([&] { return sender.messages().last() == QStringLiteral("모바일 수신 장치 검색 시작"); }));

        int refreshes = 0;
        connect(&state.scanner(), &PhoneScanner::changed, this, [&refreshes] { ++refreshes; });
        QVERIFY(finishes(state.scanner().stop()));
        QVERIFY(!state.scanner().isScanning());
        // One stop is to announce itself once, so a second signal for the same change would fail
        // here.
        QCOMPARE(refreshes, 1);
        QCOMPARE(sender.messages().last(), QStringLiteral("모바일 검색 중지"));

        sender.central().failNext = QStringLiteral("startDiscovery");
        QVERIFY(finishes(state.scanner().start()));
        QVERIFY(!state.scanner().isScanning());
        QVERIFY(sender.messages().last().startsWith(QStringLiteral("모바일 검색 실패: PlatformError(org.bluez.Error.Failed")));

        // A file is needed because a send without a selection is refused before it reaches the
        // central.
        QFile file(sender.path(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        file.close();
        QVERIFY(finishes(state.folderFiles().refresh()));
        state.folderFiles().selectAll();
        // Holding the connect keeps the send unfinished for as long as the checks below need it.
        sender.central().holdCall = QStringLiteral("connect");
        state.sender().send(kPhone);
        QVERIFY(state.sender().isSending()); // no scan while a send runs, and no word about it
        const int lines = state.log().lines().size();
        QVERIFY(finishes(state.scanner().start()));
        QCOMPARE(state.log().lines().size(), lines);
        // Lets the held connect go on, and the wait after it sees the send end before the scene is
        // torn down.
        sender.central().release();
        QVERIFY(waitFor([&] { return !state.sender().isSending(); }));
    }

    void sendsEachFileAsPacketsAndReleasesTheLink()
    {
        const QByteArray photo = bytesOf(300);
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}, {QStringLiteral("photo.jpg"), photo}});
        Application &state = sender.state;
        // A running scan gives the send something to stop, which is why stopDiscovery comes first
        // in the expected calls.
        QVERIFY(finishes(state.scanner().start()));
        // Drops the calls of the scan itself, so that the comparison below covers the send alone.
        sender.central().calls.clear();
        // Completion alone shows 100 %: until the last end packet the count stays short.
        bool fullTooEarly = false;
        sender.central().onWrite = [&](const QByteArray &packet) {
            // The end packet is left out of the check because all data has gone by then. During
            // any header or data packet the value has to be below 1.
            if (sender.sendValue() >= 1.0 && packet != buildPacket(PacketType::End, {}))
                fullTooEarly = true;
        };

        QVERIFY(sender.send());
        // Three packets for a.txt and five for photo.jpg, whose 300 bytes split into 128, 128 and
        // 44. No packet of the second file may come before the end of the first.
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("a.txt"), "abc", 128) + packetsOf(QStringLiteral("photo.jpg"), photo, 128));
        QVERIFY(!fullTooEarly);
        QCOMPARE(sender.central().calls,
                 (QStringList{QStringLiteral("stopDiscovery"), QStringLiteral("connect:") + kPhone.peerId,
                              QStringLiteral("discoverServices:") + kPhone.peerId, QStringLiteral("disconnect:") + kPhone.peerId}));
        // The lines before the start line belong to the loading and the scan, so they are cut off.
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

    // The rows mark the borders: 512 is held to 128, 100 leaves 95 for the data, and 23 gives 20
    // where the same deduction of 5 would give 18. An empty optional stands for a query that
    // fails.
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
        // The 300 bytes make three data packets at 128, four at 95 and fifteen at 20, so a wrong
        // size changes the number of packets as well as their content.
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("f.bin"), content, packetSize));
        QVERIFY(sender.messages().contains(QStringLiteral("전송 준비 완료: 패킷 크기 ") + QString::number(packetSize) + QStringLiteral(" B")));
    }

    // Each row names a fault, which the test turns into a setting of the fake central, and the
    // exact last line of the log. Plain literals can fill the QString column because Qt Test
    // converts them from UTF-8.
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
        // Set for all rows, but it decides only the one whose connect is held; the 200 ms come
        // back in that row's line.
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
        // The link is released in each case, also when the connect never completed.
        QVERIFY(central.calls.contains(QStringLiteral("disconnect:") + kPhone.peerId));
        QVERIFY(sender.isReset());
        QVERIFY(!messages.contains(QStringLiteral("선택 파일 전송 완료: 1개")));
        if (fault == QLatin1String("standard phone")) {
            // In fast mode no packet may go over Bluetooth, not even when the phone offers nothing
            // else.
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
        // The list is the same as for a run without trouble, so the retry neither repeats nor
        // loses a packet.
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("a.txt"), "abc", 128));
        QCOMPARE(sender.messages().last(), QStringLiteral("선택 파일 전송 완료: 1개"));
    }

    void emptyFilesEndWithTheCompletionLine()
    {
        SendScene sender({{QStringLiteral("empty.txt"), QByteArray()}});
        bool moved = false;
        // The total is 0 here, so a progress of 0 divided by 0 has to be avoided. A NaN would be
        // caught too, since it differs from 0.
        sender.central().onWrite = [&](const QByteArray &) { moved = moved || sender.sendValue() != 0; };
        QVERIFY(sender.send());
        QVERIFY(!moved);
        QCOMPARE(sender.central().written, packetsOf(QStringLiteral("empty.txt"), {}, 128));
        QCOMPARE(sender.messages().last(), QStringLiteral("선택 파일 전송 완료: 1개"));
    }

    void aFileThatIsGoneIsSkipped_data()
    {
        QTest::addColumn<bool>("duringTheRun");
        QTest::newRow("gone before the send") << false;
        QTest::newRow("gone while the first file goes out") << true;
    }

    // Three files from outside the save folder; the second one vanishes. The
    // other two arrive, the vanished one is named, and the run ends as done.
    void aFileThatIsGoneIsSkipped()
    {
        QFETCH(bool, duringTheRun);
        SendScene sender({});
        Application &state = sender.state;
        QTemporaryDir elsewhere;
        QStringList paths;
        for (const QString &name : {QStringLiteral("1.txt"), QStringLiteral("2.txt"), QStringLiteral("3.txt")}) {
            QFile file(elsewhere.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0);
            paths << file.fileName();
        }
        QCOMPARE(state.folderFiles().addFiles(paths), paths);
        // The file goes with the first packet of 1.txt, well before its own turn. The later calls
        // find nothing to remove and change nothing.
        if (duringTheRun)
            sender.central().onWrite = [&](const QByteArray &) { QFile::remove(paths[1]); };
        else
            QVERIFY(QFile::remove(paths[1]));
        bool complete = false;
        // The counters are back at 0 when the send returns, so the full value has to be caught
        // while the run lasts. The files hold 5 bytes each: if the vanished one stayed in the
        // total uncounted, the run would end at 10 of 15 bytes.
        connect(&state.sender(), &Sender::changed, this, [&] { complete = complete || sender.sendValue() == 1.0; });

        QVERIFY(sender.send());
        QCOMPARE(sender.central().written,
                 packetsOf(QStringLiteral("1.txt"), "1.txt", 128) + packetsOf(QStringLiteral("3.txt"), "3.txt", 128));
        const QStringList messages = sender.messages();
        QVERIFY(messages.contains(QStringLiteral("파일 건너뜀 (없거나 읽을 수 없음): ") + paths[1]));
        QCOMPARE(messages.last(), QStringLiteral("선택 파일 전송 완료: 2개"));
        QVERIFY(complete); // the skipped bytes count, so the run still shows its end
        QVERIFY(sender.isReset());
    }

    void refusalsBeforeTheRun()
    {
        SendScene sender({{QStringLiteral("a.txt"), QByteArray("abc")}});
        Application &state = sender.state;
        state.folderFiles().clearSelection();
        QVERIFY(sender.send());
        QCOMPARE(sender.messages().last(), QStringLiteral("전송할 파일을 먼저 선택해주세요."));
        // The refusal comes before the central is touched, so there is no link to release.
        QVERIFY(sender.central().calls.isEmpty());
    }

    void cancelEndsTheRunAfterThePacketInFlight()
    {
        const QByteArray content = bytesOf(128 * 10);
        SendScene sender({{QStringLiteral("big.bin"), content}});
        Application &state = sender.state;
        // The file would make 12 packets: a header, ten data packets and an end. Cancelling inside
        // the third write lets that packet through and stops the rest, including the end packet,
        // so the phone is not told that the file is complete.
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
        // The key is the number of the upload: the second one gets the 500.
        PhoneUploadServer phone({{2, {500, QByteArray("{\"ok\":false}")}}});
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        QVERIFY(sender.send());
        QCOMPARE(phone.received, (QList<std::pair<QString, QByteArray>>{{QStringLiteral("1.txt"), QByteArray("one")}}));
        // Two tokens mean two requests, the accepted one and the refused one.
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
        // Status 0 is no HTTP status but the mark of this row for a phone that cannot be reached.
        // The port is known only at run time, hence the %1.
        QTest::newRow("nobody listens") << 0 << QByteArray()
                                        << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(HTTP 연결, 파일명: a.txt): "
                                           "PlatformError(http-connect-failed / Cannot connect to 127.0.0.1:%1 / Connection refused)";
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
            // Listening and closing again yields a port that was free a moment ago. The running
            // phone server still holds its own port, so the two numbers differ.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            const quint16 port = closed.serverPort();
            closed.close(); // a port that nobody listens on
            record.replace(QString::number(phone.port()), QString::number(port));
            line = line.arg(port);
        }
        QVERIFY(sender.chooseFast());
        sender.central().readValue = record.toUtf8();
        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        const qsizetype at = messages.indexOf(line);
        // Greater than 0 rather than at least 0, because the check for 204 looks at the line
        // before this one.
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
        // The interim reply must not be taken for the final one, and without a Content-Length the
        // end of the connection marks the end of the body.
        QTest::newRow("interim 100, then a body that ends with the connection")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"ok\":true}") << true
            << "고속 HTTP 전송 완료: a.txt";
        // This server answers as soon as the head is in, so the refusal has to be reported with
        // its status and text although the body was still under way.
        QTest::newRow("a refusal before the body")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 4\r\n\r\nbig!") << false
            << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(응답 확인, 파일명: a.txt): Bad state: HTTP 413: big!";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true
                                  << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: a.txt): "
                                     "PlatformError(http-bad-response / Received HTTP/0.9 when not allowed)";
        QTest::newRow("closed without a reply") << QByteArray() << true
                                                << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: a.txt): "
                                                   "PlatformError(connection-closed / Empty reply from server)";
    }
    void theUploadOnTheWire()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readsBody);
        QFETCH(QString, line);
        // 3 MiB are 3145728 bytes, the number in the expected Content-Length below; change both
        // together.
        const QByteArray content = bytesOf(3 * 1024 * 1024, 5);
        SendScene sender({{QStringLiteral("a.txt"), content}});
        ScriptedPhoneServer phone(reply, readsBody);
        QVERIFY(sender.chooseFast());
        // The path goes out as the phone wrote it, dot segments and all.
        sender.central().readValue = phone.record("t0k", "/in/../upload");
        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        QVERIFY2(messages.contains(line), qPrintable(messages.join(u'\n')));
        // Exactly these bytes: no Accept, no Expect, no chunked coding.
        const QByteArray head = phone.received.left(phone.received.indexOf("\r\n\r\n") + 4);
        // Compares the head as a whole, so the order, the spelling and the number of header lines
        // are fixed here as well.
        QCOMPARE(head, "POST /in/../upload HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(phone.port())
                           + "\r\nContent-Type: application/octet-stream\r\nContent-Length: 3145728\r\nx-corvane-filename-b64: "
                           + encodeFileNameHeader(QStringLiteral("a.txt")).toLatin1()
                           + "\r\nx-corvane-token: t0k\r\nConnection: close\r\n\r\n");
        // A server that answers early may close with part of the body still to come, so there is
        // no full copy to compare.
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
        // In the raw string the backslashes stay as they are; the JSON parser makes the line break
        // out of them, so the token reaches the upload with a real one.
        sender.central().readValue = phone.record(R"(t0k\r\nx-corvane-filename: evil)");
        QVERIFY(sender.send());
        QVERIFY(phone.received.isEmpty());
        QVERIFY2(sender.messages().contains(QStringLiteral("고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(HTTP 연결, 파일명: a.txt): "
                                                           "PlatformError(http-bad-header / The header x-corvane-token cannot be sent)")),
                 qPrintable(sender.messages().join(u'\n')));
    }

    // Every wait of a fast upload has a limit on progress: a phone that never
    // lets it go on ends the send with the usual failure lines, the link is
    // released, the counters reset, and the phone sees its connection end.
    void aPhoneThatStopsTheUploadEndsIt_data()
    {
        // The enum goes through the table as an int and is cast back in the test.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<UploadClientLimits>("limits"); // only the limit that ends the upload is short
        QTest::addColumn<QString>("cause"); // the upload's failure line
        using B = MisbehavingPhone::Behaviour;
        // The two other limits keep their defaults, so a failure after 500 ms can be traced to the
        // one wait that was shortened.
        UploadClientLimits shortConnect;
        shortConnect.connect = std::chrono::milliseconds(500);
        UploadClientLimits shortStall;
        shortStall.stall = std::chrono::milliseconds(500);
        UploadClientLimits shortResponse;
        shortResponse.response = std::chrono::milliseconds(500);
        QTest::newRow("a listener that never accepts")
            << int(B::NeverAccepts) << shortConnect << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(HTTP 연결, 파일명: big.bin): "
                                       "TimeoutError: the HTTP connection did not finish within 500 ms";
        QTest::newRow("a TLS handshake that never ends")
            << int(B::NeverHandshakes) << shortConnect << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(HTTP 연결, 파일명: big.bin): "
                                          "TimeoutError: the TLS handshake did not finish within 500 ms";
        QTest::newRow("a phone that stops reading mid-body")
            << int(B::StopsReading) << shortStall << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: big.bin): "
                                       "PlatformError(http-upload-stalled / No byte of the upload left for 500 ms)";
        QTest::newRow("a phone that never replies")
            << int(B::NeverReplies) << shortResponse << "고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: big.bin): "
                                       "TimeoutError: the upload's response did not finish within 500 ms";
    }
    void aPhoneThatStopsTheUploadEndsIt()
    {
        QFETCH(int, behaviour);
        QFETCH(UploadClientLimits, limits);
        QFETCH(QString, cause);
        const auto kind = MisbehavingPhone::Behaviour(behaviour);
        // Far more than the 1 MiB that StopsReading takes, so there is still body left to send
        // when that phone goes quiet.
        const QByteArray content = bytesOf(16 * 1024 * 1024, 3);
        SendScene sender({{QStringLiteral("big.bin"), content}});
        MisbehavingPhone phone(kind);
        QVERIFY(sender.chooseFast());
        sender.setUploadLimits(limits);
        sender.central().readValue = phone.record();

        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        QVERIFY2(messages.contains(cause), qPrintable(messages.join(u'\n')));
        QCOMPARE(messages.last(), QStringLiteral("선택 파일 전송 실패: Bad state: 고속 Wi-Fi 전송 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));
        QVERIFY(sender.central().calls.last().startsWith(QStringLiteral("disconnect:")));
        QVERIFY(sender.isReset());
        if (kind == MisbehavingPhone::Behaviour::NeverAccepts) {
            // The phone has no socket on which it could see an end, so the kernel's table has to
            // show that no connect is still being tried.
            QCOMPARE(phone.connectsUnderWay(), 0);
        } else {
            phone.readOn();
            QVERIFY(waitFor([&] { return phone.sawEnd; }));
            // A phone that got fewer bytes than the file shows that the upload was cut off, not
            // completed in the background. NeverReplies is exempt, since it reads the whole body
            // before the wait begins.
            QVERIFY(phone.bodyBytes < content.size() || kind == MisbehavingPhone::Behaviour::NeverReplies);
        }
    }

    // A slow phone is no stalled phone: the reply limit counts from the moment
    // the phone has the whole body, not from the moment it was handed over.
    void aSlowLinkDeliversTheWholeFile()
    {
        const QByteArray content = bytesOf(4 * 1024 * 1024, 7);
        SendScene sender({{QStringLiteral("slow.bin"), content}});
        MisbehavingPhone phone(MisbehavingPhone::Behaviour::ReadsSlowly);
        QVERIFY(sender.chooseFast());
        // All three limits are one second, while the transfer takes about 2.6. It passes only if
        // none of them is measured over the whole upload.
        sender.setUploadLimits({std::chrono::milliseconds(1000), std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)});
        sender.central().readValue = phone.record();
        QElapsedTimer took;
        took.start();
        // Has its own time budget, as the scene's 15 seconds could be short for a slow link on a
        // busy machine.
        QVERIFY(finishes(sender.state.sender().send(kPhone), 60000));
        QVERIFY2(sender.messages().contains(QStringLiteral("고속 HTTP 전송 완료: slow.bin")), qPrintable(sender.messages().join(u'\n')));
        QCOMPARE(sender.messages().last(), QStringLiteral("선택 파일 전송 완료: 1개"));
        QCOMPARE(phone.bodyBytes, content.size());
        QVERIFY(took.elapsed() > 2000); // the link is slower than the limits, or this proves nothing
    }

    // A 2xx reply counts only once the whole body has left; earlier, it is a
    // failure, whether or not the phone closes.
    void aSuccessBeforeTheBodyIsAFailure_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::newRow("reads on") << false;
        QTest::newRow("closes") << true;
    }
    void aSuccessBeforeTheBodyIsAFailure()
    {
        QFETCH(bool, closes);
        // The body is large so that much of it is still unsent when the reply to the head arrives.
        SendScene sender({{QStringLiteral("big.bin"), bytesOf(32 * 1024 * 1024, 4)}});
        MisbehavingPhone phone(closes ? MisbehavingPhone::Behaviour::AnswersFirstAndCloses : MisbehavingPhone::Behaviour::AnswersFirst);
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        QVERIFY(sender.send());
        const QStringList messages = sender.messages();
        const QString failed = QStringLiteral("고속 HTTP 업로드 실패: Bad state: 고속 HTTP 전송 실패(파일 읽기/전송, 파일명: big.bin): ");
        const bool earlyReplySeen = messages.contains(
            failed + QStringLiteral("PlatformError(http-early-reply / The phone answered before the file was sent (HTTP 200))"));
        // A phone that closes with the body unread resets the connection; when
        // the reset reaches the sender before the reply does, the reply is lost
        // with it, and the reset is the cause. Either way the file failed.
        const bool resetSeen = closes
            && messages.contains(failed + QStringLiteral("PlatformError(connection-closed / Send failure: Connection reset by peer / Connection reset by peer)"));
        QVERIFY2(earlyReplySeen || resetSeen, qPrintable(messages.join(u'\n')));
        // The reply said 200, so this is what guards against reporting a file as delivered that
        // the phone did not receive in full.
        QVERIFY(!messages.contains(QStringLiteral("고속 HTTP 전송 완료: big.bin")));
        QCOMPARE(messages.last(), QStringLiteral("선택 파일 전송 실패: Bad state: 고속 Wi-Fi 전송 실패. 일반 Bluetooth로 전환하지 않고 전송을 중단했습니다."));
        QVERIFY(sender.isReset());
    }

    // Cancel ends a fast upload in the middle of its body at once, not at a
    // limit: the limits here are the application's own.
    void cancelEndsAFastUploadMidBody()
    {
        const QByteArray content = bytesOf(16 * 1024 * 1024, 6);
        SendScene sender({{QStringLiteral("big.bin"), content}});
        MisbehavingPhone phone(MisbehavingPhone::Behaviour::StopsReading);
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        QTimer cancelMidBody;
        // Polls for the moment when the phone has stopped reading, so the cancel meets an upload
        // that is stuck in its body. Ticks after that call cancel() again until the send has
        // ended.
        connect(&cancelMidBody, &QTimer::timeout, this, [&] {
            if (phone.bodyBytes >= 1024 * 1024)
                sender.state.sender().cancel();
        });
        cancelMidBody.start(5);
        // Ten seconds bound the wait, so a cancel that has no effect fails here.
        QVERIFY(finishes(sender.state.sender().send(kPhone), 10000));
        QCOMPARE(sender.messages().last(), QStringLiteral("전송 취소: big.bin"));
        QVERIFY(sender.central().calls.last().startsWith(QStringLiteral("disconnect:")));
        QVERIFY(sender.isReset());
        phone.readOn();
        QVERIFY(waitFor([&] { return phone.sawEnd; }));
        QVERIFY(phone.bodyBytes < content.size());
    }

    // The page goes while its upload waits for a phone that stopped reading:
    // the upload ends with it and leaves nothing behind.
    void aPageDeletedMidUpload()
    {
        SendScene sender({{QStringLiteral("big.bin"), bytesOf(16 * 1024 * 1024, 8)}});
        MisbehavingPhone phone(MisbehavingPhone::Behaviour::StopsReading);
        QVERIFY(sender.chooseFast());
        sender.central().readValue = phone.record();
        // Not waited for: the upload has to be still running when the application goes. The wait
        // on the next line turns the event loop that carries it.
        sender.state.sender().send(kPhone);
        QVERIFY(waitFor([&] { return phone.bodyBytes >= 1024 * 1024; }));
        // From here on sender.state refers to nothing, so the checks use the phone alone, which
        // has to see its connection end.
        sender.fixture.destroyApp(sender.state);
        phone.readOn();
        QVERIFY(waitFor([&] { return phone.sawEnd; }));
    }

    void fastUploadDeliversWholeFiles()
    {
        // 5242897 bytes, on purpose no multiple of 2 MiB, so the last step of the progress is a
        // partial block.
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
        // The values allowed are 0, 2097152, 4194304, then 5242896 and 5242897. The next to last
        // is one byte short of the end: it stands for a body that has left but is not confirmed
        // yet.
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
    // Comes before the application object and the tests, so the sockets they open are created
    // after this call.
    enterTestNetworkNamespace(argc, argv);
    // The servers, timers and waits above need an event loop, which requires an application
    // object; nothing here needs a window.
    QCoreApplication application(argc, argv);
    SendStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_send_state.moc"
