/*
 * Drives the upload server over real sockets, mostly through a whole application in fast mode,
 * inside a network namespace with its own test address. fastReceiver() builds such an application
 * and waits until its server listens; a test then sends requests with curl, Qt's network manager,
 * a Python peer or raw bytes, and compares the reply with the save folder, log, history and
 * progress display. Server and in-process clients share one thread, so waits have to keep the
 * event loop running. Custom limits are set before the first client connects. The last test
 * changes the namespace's address and must stay last.
 */
#include "network_namespace.h"
#include "app_fixture.h"

#include "core/bluetooth_config.h"
#include "app/application.h"
#include "ui/page_model.h"
#include "transfer/packets.h"
#include "transfer/upload_protocol.h"
#include "transfer/http/upload_server.h"
#include "platform/system_network_info.h"
#include "services/history/transfer_history.h"
#include "core/compact_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <list>
#include <sys/resource.h>

using namespace corvane;
using namespace corvane::testing;

// Lets the transport be a column of a test table.
Q_DECLARE_METATYPE(corvane::IncomingTransport)

namespace {

// Returns the log without its times, newest message first, which is why the tests look at first()
// for what has just happened. The prefix "HH:MM" and two spaces make seven characters.
QStringList logMessages(const Application &state)
{
    QStringList messages;
    for (const QString &line : state.log().lines())
        messages << line.mid(7); // "HH:MM  "
    return messages;
}

// Everything in folder, hidden entries included.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The seed is fixed, so each run sends the same bytes, and a shorter result equals the start of a
// longer one.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &c : bytes)
        c = static_cast<char>(generator.bounded(256));
    return bytes;
}

// One parsed reply. curl() leaves head empty, so checks on header fields need a RawClient.
struct HttpReply
{
    int status = 0;
    QByteArray body;
    QByteArray head; // status line and header fields
};

// Every reply carries a Date field in the one form HTTP allows for sending.
bool hasHttpDate(const QByteArray &head)
{
    static const QRegularExpression date(QStringLiteral("\r\ndate: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT\r\n"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The pattern wants a line break on both sides of the field. RawClient cuts the head just
    // before the blank line, so the break is put back here for the case that Date is the last
    // field.
    return date.match(QString::fromLatin1(head + "\r\n")).hasMatch();
}

// A hand-driven HTTP client: sends exactly the bytes given and reads one reply.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        // The constructor does not wait for the connection. What send() writes before it stands is
        // kept by the socket and goes out once connected, so a test can send right after
        // construction.
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    // abort() drops the connection at once and discards unsent data, which is how a phone that
    // vanishes is played.
    void cut() { m_socket.abort(); }
    // Parses the first reply afresh from all bytes received so far, and gives nothing until its
    // head and the whole announced body are in. A reply without a length counts as having an empty
    // body. Later replies on the same connection stay in received(), where they can be counted.
    std::optional<HttpReply> reply() const
    {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArray head = m_received.left(end);
        qsizetype length = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes from the number. "content-length:" is 15 characters long.
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (m_received.size() < end + 4 + length)
            return std::nullopt;
        return HttpReply{head.mid(9, 3).toInt(), m_received.mid(end + 4, length), head};
    }
    const QByteArray &received() const { return m_received; }
    QTcpSocket m_socket;

private:
    QByteArray m_received;
};

// The one line that a client of tests/state/http_peers.py prints.
QByteArray httpPeer(const QStringList &arguments, int milliseconds = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral(CORVANE_HTTP_PEERS)} + arguments);
    // The server under test runs in this very process, so the wait has to keep the event loop
    // turning; a blocking waitForFinished() would leave the client without an answer. After a
    // timeout the client is killed and whatever it printed is returned, so the caller's comparison
    // fails.
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, milliseconds))
        process.kill();
    return process.readAllStandardOutput().trimmed();
}

// Sockets that connect from address and then send nothing.
void connectSilently(std::list<QTcpSocket> &sockets, const QHostAddress &address, quint16 port, int count)
{
    for (int i = 0; i < count; ++i) {
        // A socket can be neither copied nor moved, and a list leaves its elements in place as it
        // grows.
        QTcpSocket &socket = sockets.emplace_back();
        // Binding picks the source address, so the server sees a peer other than 127.0.0.1. Every
        // 127.x.x.x address is loopback on Linux.
        socket.bind(address);
        socket.connectToHost(QHostAddress::LocalHost, port);
        // True at i = 49, 99 and so on, so 300 sockets get six pauses in which the server can
        // accept what is waiting.
        if (i % 50 == 49)
            QTest::qWait(10); // within the listen backlog
    }
}

// How many of sockets are connected, once none of them is still connecting.
std::optional<qsizetype> openOnceSettled(const std::list<QTcpSocket> &sockets)
{
    // An empty result means "not settled yet", not zero. An empty optional also compares as less
    // than any number, so callers first wait for has_value() before they compare against a limit.
    qsizetype open = 0;
    for (const QTcpSocket &socket : sockets) {
        if (socket.state() == QAbstractSocket::ConnectingState || socket.state() == QAbstractSocket::HostLookupState)
            return std::nullopt;
        open += socket.state() == QAbstractSocket::ConnectedState;
    }
    return open;
}

// Reads this process's resident memory from a line such as "VmRSS:   51234 kB", which gives 51234.
// The result is -1 where the file or the line is absent.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Builds the head for /upload, blank line included, so a body can be appended directly. The fields
// are a list and not a map because some tests send the same field twice. No length is added: the
// caller states the framing.
QByteArray requestHead(const QByteArray &method, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QByteArray head = method + " /upload HTTP/1.1\r\nhost: test\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

HttpReply curl(const QStringList &arguments)
{
    QProcess process;
    // The -w option prints a line feed and the status after the body, as in {"ok":true} followed
    // by 200 on its own line. --noproxy keeps proxy settings of the environment out of the way.
    process.start(QStringLiteral("curl"),
                  QStringList{QStringLiteral("-sS"), QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("-w"),
                              QStringLiteral("\n%{http_code}")}
                      + arguments);
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        process.kill();
    const QByteArray output = process.readAllStandardOutput();
    // Splitting at the last line feed keeps line feeds inside the body intact. Without a reply no
    // valid status is found and the number comes out as 0, which matches none of the expected
    // ones.
    const qsizetype split = output.lastIndexOf('\n');
    return HttpReply{output.mid(split + 1).toInt(), output.left(split), {}};
}

nlohmann::ordered_json json(const QByteArray &bytes)
{
    // The last argument turns exceptions off, so malformed text gives a discarded value and not a
    // parse error thrown through the test.
    return nlohmann::ordered_json::parse(bytes.toStdString(), nullptr, false);
}

} // namespace

class WifiUploadServerTest final : public QObject
{
    Q_OBJECT

    // One application in fast mode on the namespace's real interfaces.
    struct Receiver
    {
        AppFixture fixture;
        SystemNetworkInfo network;
        std::unique_ptr<Application> state; // last: deleted before the fakes
        // Both this and port() read optionals without a check. fastReceiver() has waited for the
        // folder, but port() also needs a running server, so a test that stops the server must
        // take the port first.
        QString folder() const { return *state->saveFolder().path(); }
        quint16 port() const { return static_cast<quint16>(state->uploads().endpoint()->port()); }
        QString url(const QString &path = QStringLiteral("/upload")) const
        {
            return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
        }
        QStringList tokenHeader() const
        {
            return {QStringLiteral("-H"), QStringLiteral("x-corvane-token: ") + *state->uploads().token()};
        }
    };
    // Tests keep references to a Receiver, and a list never moves its elements when another is
    // added. The entries stay until the test object itself is destroyed.
    std::list<Receiver> m_receivers;

    // Builds an application on the real interfaces, waits for its startup and then chooses fast
    // mode, which starts the server. The reference returned stays valid for the rest of the test.
    Receiver &fastReceiver(const UploadLimits &limits = {})
    {
        Receiver &receiver = m_receivers.emplace_back();
        Platform platform = receiver.fixture.platform();
        platform.network = &receiver.network;
        receiver.state = std::make_unique<Application>(platform);
        receiver.state->start();
        // The mode is chosen only after the save folder is known and the first Wi-Fi query has
        // ended, so neither is still changing while a test runs.
        waitFor([&] { return receiver.state->saveFolder().path().has_value() && !receiver.state->wifi().isRefreshing(); });
        finishes(receiver.state->mode().choose(TransferMode::Fast));
        // There is no server when no usable address was found, as in the last test. Otherwise the
        // limits are in place before the caller can open a connection.
        if (receiver.state->uploads().server())
            receiver.state->uploads().server()->setLimits(limits);
        return receiver;
    }

private Q_SLOTS:
    // Stops the servers of all receivers made so far, including those of earlier tests, since the
    // list is not emptied. stopServer() therefore has to accept a server that is already stopped.
    void cleanup()
    {
        for (Receiver &receiver : m_receivers)
            finishes(receiver.state->uploads().stopServer());
    }

    void startsOnTheNamespaceAddressOnce()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        QVERIFY(state.uploads().server());
        const QUrl uri = *state.uploads().endpoint();
        QCOMPARE(uri.host(), QString::fromLatin1(kTestAddress));
        QCOMPARE(uri.path(), QStringLiteral("/upload"));
        QVERIFY(uri.port() > 0);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{16}$")).match(*state.uploads().token()).hasMatch());
        // The list runs from new to old, so this says that the server was ready before the mode
        // line was written.
        QCOMPARE(logMessages(state).mid(0, 2), (QStringList{QStringLiteral("고속 Wi-Fi 전송 모드"), QStringLiteral("고속 수신 준비 완료")}));

        // A QPointer turns null when its object is deleted, so a replacement server would be
        // noticed even if it came to lie at the same address in memory.
        const QPointer<UploadServer> server = state.uploads().server();
        const QString token = *state.uploads().token();
        // Asking again for a running server must change nothing: same object, same token and no
        // second line in the log. A new token would lock out a phone that had already read the old
        // one.
        QVERIFY(finishes(state.uploads().ensureServer()));
        QCOMPARE(state.uploads().server(), server);
        QCOMPARE(*state.uploads().token(), token);
        QCOMPARE(logMessages(state).count(QStringLiteral("고속 수신 준비 완료")), 1);

        // The handshake record has to agree with the server in all three values, because a phone
        // that uses it needs the matching address, port and token together.
        const nlohmann::ordered_json record = state.handshake().handshakeRecord();
        QCOMPARE(record["url"].get<std::string>(), uri.toString().toStdString());
        QCOMPARE(record["port"].get<int>(), uri.port());
        QCOMPARE(record["token"].get<std::string>(), token.toStdString());

        // The advertised endpoint itself takes uploads.
        QTemporaryDir source;
        QFile file(source.filePath(QStringLiteral("note.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("hello") == 5);
        file.close();
        // Posts to the advertised address itself, not to loopback as url() would, which proves
        // that the server is reachable at the address it hands out.
        const HttpReply reply = curl(receiver.tokenHeader()
                                     + QStringList{QStringLiteral("-H"), QStringLiteral("x-corvane-filename: note.txt"),
                                                   QStringLiteral("--data-binary"), QLatin1Char('@') + file.fileName(), uri.toString()});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("{\"ok\":true,\"name\":\"note.txt\"}"));
    }

    void switchingModesStopsAndRenewsTheServer()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        // Taken before the switch, since endpoint and token are empty once the server has stopped.
        const quint16 oldPort = receiver.port();
        const QString oldToken = *state.uploads().token();

        QVERIFY(finishes(state.mode().choose(TransferMode::Standard)));
        QVERIFY(!state.uploads().server() && !state.uploads().endpoint() && !state.uploads().token());
        // With no server the record holds only the mode: no address, port or token is left behind
        // from the fast one.
        QCOMPARE(compactJson(state.handshake().handshakeRecord()), QByteArray("{\"mode\":\"standard\"}"));
        QCOMPARE(logMessages(state).first(), QStringLiteral("일반 Bluetooth 전송 모드"));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, oldPort);
        // Right after connectToHost() the socket is not yet unconnected, so this wait ends when
        // the attempt has failed or the connection has closed. The error then has to be a refusal,
        // which shows that nothing listens on the old port.
        QVERIFY(waitFor([&] { return probe.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);

        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        QVERIFY(*state.uploads().token() != oldToken);
        // Both requests go to the new server. The old token gets 403 there and the new one 200, so
        // a token does not outlive the server it was made for.
        for (const auto &[token, status] : {std::pair{oldToken, 403}, std::pair{*state.uploads().token(), 200}}) {
            const HttpReply reply = curl({QStringLiteral("-H"), QStringLiteral("x-corvane-token: ") + token, QStringLiteral("--data-binary"),
                                          QStringLiteral("x"), receiver.url()});
            QCOMPARE(reply.status, status);
        }
    }

    void disposeStopsTheServer()
    {
        Receiver &receiver = fastReceiver();
        const quint16 port = receiver.port();
        // The checks follow without a wait: server and token must be gone when shutdown() returns.
        receiver.state->shutdown();
        QVERIFY(!receiver.state->uploads().server() && !receiver.state->uploads().token());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(waitFor([&] { return probe.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void modeSwitchRules()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        // An unchanged line count shows that choosing the current mode again does nothing, not
        // even a log entry.
        const int lines = state.log().lines().size();
        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        QCOMPARE(state.log().lines().size(), lines); // already fast: nothing happens
        QVERIFY(finishes(state.mode().choose(TransferMode::Standard)));
        QCOMPARE(state.mode().mode(), TransferMode::Standard);
        QVERIFY(!state.uploads().server());
        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        QVERIFY(state.uploads().server());
        QVERIFY(finishes(state.mode().choose(TransferMode::Standard)));
        QCOMPARE(state.mode().mode(), TransferMode::Standard);
        QVERIFY(!state.uploads().server());
    }

    void addressChoice_data()
    {
        QTest::addColumn<QStringList>("addresses"); // "interface=address"
        QTest::addColumn<QString>("expected");
        // Addresses that start with 169.254 are link-local and are passed over wherever they
        // stand. The first other address wins, within one interface as in the next row or on a
        // later one.
        QTest::newRow("link-local listed first") << QStringList{QStringLiteral("eth0=169.254.3.4"), QStringLiteral("wlan0=10.77.0.9")}
                                                 << QStringLiteral("10.77.0.9");
        QTest::newRow("within one interface") << QStringList{QStringLiteral("en0=169.254.0.1"), QStringLiteral("en0=10.77.0.7"),
                                                             QStringLiteral("en1=10.77.0.8")}
                                              << QStringLiteral("10.77.0.7");
        // Neither kind of address can be offered to a phone, so the result is empty, which the
        // test compares as an empty string.
        QTest::newRow("loopback and link-local only")
            << QStringList{QStringLiteral("lo=127.0.0.1"), QStringLiteral("eth0=169.254.9.9")} << QString();
    }
    void addressChoice()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, expected);
        AppFixture fixture;
        for (const QString &entry : addresses) {
            const QStringList parts = entry.split(u'=');
            if (fixture.network.interfaces.isEmpty() || fixture.network.interfaces.last().interfaceName != parts[0])
                fixture.network.interfaces.append({parts[0], {}});
            fixture.network.interfaces.last().ipv4Addresses.append(QHostAddress(parts[1]));
        }
        Application &state = fixture.startLoaded();
        const std::optional<QHostAddress> chosen = state.uploads().localWifiAddress();
        QCOMPARE(chosen ? chosen->toString() : QString(), expected);
    }

    void admission_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("token"); // "<right>" for the current token, "" for no header
        QTest::newRow("GET with the right token") << QByteArray("GET") << QByteArray("<right>");
        QTest::newRow("PUT with the right token") << QByteArray("PUT") << QByteArray("<right>");
        QTest::newRow("no token header") << QByteArray("POST") << QByteArray();
        // The token in use is the same text in small letters, so this row fails only if the
        // comparison ignores case. The next row is a true prefix of the token.
        QTest::newRow("token in other case") << QByteArray("POST") << QByteArray("ABCDEFGH12345678");
        QTest::newRow("token one digit short") << QByteArray("POST") << QByteArray("abcdefgh1234567");
    }
    void admission()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, token);
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        state.uploads().useToken(QStringLiteral("abcdefgh12345678")); // letters, so that case can differ
        // The whole lines are kept, times included, because a refused request must leave the log
        // exactly as it was.
        const QStringList before = state.log().lines();
        RawClient client(receiver.port());
        QList<std::pair<QByteArray, QByteArray>> headers{{"x-corvane-filename", "refused.txt"}, {"content-length", "3"}};
        // An empty column means that no token field is sent at all, which is a different case from
        // a field with an empty value.
        if (!token.isEmpty())
            headers.append({"x-corvane-token", token == "<right>" ? state.uploads().token()->toLatin1() : token});
        // The three body bytes match the announced length, so the request is complete and well
        // formed. Method or token is the only reason left to refuse it.
        client.send(requestHead(method, headers) + "abc");
        QVERIFY(waitFor([&] { return client.reply().has_value(); }));
        QCOMPARE(client.reply()->status, 403);
        QCOMPARE(client.reply()->body, QByteArray());
        QCOMPARE(state.log().lines(), before);
        QVERIFY(!QFile::exists(receiver.folder() + QStringLiteral("/refused.txt")));
    }

    void refusedWhileNoTokenIsSet()
    {
        Receiver &receiver = fastReceiver();
        const QString token = *receiver.state->uploads().token();
        // A stop clears the token first: a request still queued then meets none.
        QVERIFY(!admitsUpload(QStringLiteral("POST"), token, std::nullopt));
        QVERIFY(admitsUpload(QStringLiteral("POST"), token, receiver.state->uploads().token()));
        // The new token is the old one with a zero added, so the old one is now a prefix of it and
        // still has to be refused.
        receiver.state->uploads().useToken(token + QStringLiteral("0"));
        const HttpReply reply = curl({QStringLiteral("-H"), QStringLiteral("x-corvane-token: ") + token, QStringLiteral("--data-binary"),
                                      QStringLiteral("x"), receiver.url()});
        QCOMPARE(reply.status, 403);
    }

    void repeatedProtocolHeaderFailsTheRequest_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("token") << QByteArray("x-corvane-token");
        QTest::newRow("plain name, though the encoded one is valid") << QByteArray("x-corvane-filename");
    }
    void repeatedProtocolHeaderFailsTheRequest()
    {
        QFETCH(QByteArray, header);
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        const QByteArray token = state.uploads().token()->toLatin1();
        QList<std::pair<QByteArray, QByteArray>> headers{{"x-corvane-token", token},
                                                         {"x-corvane-filename-b64", encodeFileNameHeader(QStringLiteral("a.txt")).toLatin1()},
                                                         {"x-corvane-filename", "a.txt"},
                                                         {"content-length", "1"}};
        // Adds a second field of the row's name. The token is repeated with the same valid value,
        // so it is the repetition that fails the request and not a disagreement. The file name is
        // repeated with another value, although the encoded name alone would have been enough.
        headers.append({header, header == "x-corvane-token" ? token : QByteArray("b.txt")});
        RawClient client(receiver.port());
        client.send(requestHead("POST", headers) + "z");
        QVERIFY(waitFor([&] { return client.reply().has_value(); }));
        // A repeated field is an error with a description, unlike a wrong token, which gets a bare
        // 403.
        QCOMPARE(client.reply()->status, 500);
        const nlohmann::ordered_json body = json(client.reply()->body);
        QVERIFY(body["ok"] == false);
        QCOMPARE(QString::fromStdString(body["stage"].get<std::string>()), QStringLiteral("요청 확인"));
        // The request fails while its fields are still being checked, before a file name has been
        // settled, so reply and log both call it unknown.
        QCOMPARE(QString::fromStdString(body["file_name"].get<std::string>()), QStringLiteral("알 수 없음"));
        const QString detail = QString::fromStdString(body["detail"].get<std::string>());
        // The reply keeps the full description a phone may read; the log says the failure once, and why in words.
        QCOMPARE(detail, QStringLiteral("고속 수신 실패(요청 확인, 파일명: 알 수 없음): PlatformError(http-duplicate-header / "
                                        "More than one value for header ")
                             + QString::fromLatin1(header) + u')');
        QCOMPARE(logMessages(state).first(),
                 QStringLiteral("고속 수신 실패(요청 확인, 파일명: 알 수 없음): 휴대폰이 보낸 요청 헤더가 잘못되었습니다 (http-duplicate-header)"));
    }

    void uploadsWithCurl_data()
    {
        QTest::addColumn<QStringList>("nameHeaders");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("savedName");
        // The encoded field carries a name that plain header text cannot. The plus sign in it
        // survives, since only the plain field treats it as a space.
        QTest::newRow("encoded name, non-ASCII")
            << QStringList{QStringLiteral("x-corvane-filename-b64: ") + encodeFileNameHeader(QStringLiteral("여행 사진+1.jpg"))}
            << QStringLiteral("/upload") << QStringLiteral("여행 사진+1.jpg");
        // The slash, the colon and the question mark each become an underscore: a/b:c?.txt is
        // saved as a_b_c_.txt.
        QTest::newRow("separators cleaned") << QStringList{QStringLiteral("x-corvane-filename-b64: ") + encodeFileNameHeader(QStringLiteral("a/b:c?.txt"))}
                                            << QStringLiteral("/upload") << QStringLiteral("a_b_c_.txt");
        // "a*b=" is not valid base64, so the plain field is used. There a plus means a space and
        // %2B a plus, which turns a+b%2Bc.txt into "a b+c.txt".
        QTest::newRow("bad encoded, plain used") << QStringList{QStringLiteral("x-corvane-filename-b64: a*b="), QStringLiteral("x-corvane-filename: a+b%2Bc.txt")}
                                                 << QStringLiteral("/upload") << QStringLiteral("a b+c.txt");
        // The server takes uploads on any path, and without a name field it falls back to
        // received.bin.
        QTest::newRow("no name header, any path") << QStringList{} << QStringLiteral("/somewhere/else?x=1") << QStringLiteral("received.bin");
        // Three plus signs decode to three spaces. Such a blank name counts as none, so the
        // fallback applies here too.
        QTest::newRow("blank name") << QStringList{QStringLiteral("x-corvane-filename: +++")} << QStringLiteral("/upload")
                                    << QStringLiteral("received.bin");
        QTest::newRow("macOS metadata, saved but not listed") << QStringList{QStringLiteral("x-corvane-filename: ._photo.jpg")}
                                                              << QStringLiteral("/upload") << QStringLiteral("._photo.jpg");
    }
    void uploadsWithCurl()
    {
        QFETCH(QStringList, nameHeaders);
        QFETCH(QString, path);
        QFETCH(QString, savedName);
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        QTemporaryDir source;
        // 3145745 bytes: the extra 17 make the last piece an odd one, so an error at the end of
        // the body would show.
        const QByteArray content = randomBytes(3 * 1024 * 1024 + 17); // several chunks, and curl's 100-continue
        QFile file(source.filePath(QStringLiteral("body")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        QStringList arguments = receiver.tokenHeader();
        for (const QString &header : nameHeaders)
            arguments << QStringLiteral("-H") << header;
        arguments << QStringLiteral("-H") << QStringLiteral("content-type: application/octet-stream") << QStringLiteral("--data-binary")
                  << QLatin1Char('@') + file.fileName() << receiver.url(path);
        const HttpReply reply = curl(arguments);
        QCOMPARE(reply.status, 200);
        QCOMPARE(QString::fromUtf8(reply.body), QStringLiteral("{\"ok\":true,\"name\":\"%1\"}").arg(savedName));

        QFile saved(receiver.folder() + QLatin1Char('/') + savedName);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == content);
        // Comparing the whole listing, hidden entries included, also proves that no temporary file
        // stayed behind.
        QCOMPARE(folderEntries(receiver.folder()), QStringList{savedName});
        QCOMPARE(state.receivedFiles().recent().first(), (ReceivedFile{savedName, content.size(), receiver.folder() + QLatin1Char('/') + savedName}));
        // The log line may follow the reply that curl has already seen, so it is waited for.
        QVERIFY(waitFor([&] { return logMessages(state).first() == QStringLiteral("고속 수신 완료: ") + savedName; }));
        // Names that begin with "._" are on the disk and among the received files, but are left
        // out of the folder list.
        QCOMPARE(state.folderFiles().files().contains(saved.fileName()), !savedName.startsWith(QStringLiteral("._")));
        // After a finished upload the progress stays at 1.0, while the name and the transport are
        // cleared. The name is thus what tells an upload under way from one that has ended.
        QCOMPARE(state.incoming().progress(), 1.0);
        QVERIFY(!state.incoming().fileName());
        QCOMPARE(state.incoming().transport(), std::nullopt);
    }

    void secondReportGetsThePrefix()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        QStringList names;
        // Two bodies under one name: the first keeps it, and the second must not replace that
        // file, so it gets a prefix.
        for (const QByteArray &content : {QByteArray("first"), QByteArray("second")}) {
            const HttpReply reply = curl(receiver.tokenHeader()
                                         + QStringList{QStringLiteral("-H"), QStringLiteral("x-corvane-filename: report.pdf"),
                                                       QStringLiteral("--data-binary"), QString::fromLatin1(content), receiver.url()});
            QCOMPARE(reply.status, 200);
            names << QString::fromStdString(json(reply.body)["name"].get<std::string>());
        }
        // The prefix is the time in milliseconds from the fixture's clock, which is why the test
        // can work out the exact name.
        const QString prefixed = QString::number(receiver.fixture.clock.millisecondsSinceEpoch()) + QStringLiteral("-report.pdf");
        QCOMPARE(names, (QStringList{QStringLiteral("report.pdf"), prefixed}));
        QCOMPARE(state.receivedFiles().recent().first().name, prefixed);
        QFile second(receiver.folder() + QLatin1Char('/') + prefixed);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), QByteArray("second"));
    }

    void namesThatAlwaysSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("NUL inside") << QStringLiteral("x.txt\u0000.jpg") << QStringLiteral("x.txt_.jpg");
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Etxt.exe") << QStringLiteral("invoice_txt.exe");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("received.bin");
        // Each of these letters takes three bytes in UTF-8, so 86 of them and ".txt" make 262
        // bytes, over the 255 that common Linux file systems allow. The saved name keeps 79
        // letters and the extension, 241 bytes. A 13-digit time and a dash add 14, which brings
        // the second copy to exactly 255.
        const QString hangul(86, QChar(0xD55C));
        QTest::newRow("262 bytes of Hangul") << hangul + QStringLiteral(".txt") << hangul.left(79) + QStringLiteral(".txt");
        // A name of this form is still saved, but with an underscore put in front.
        QTest::newRow("write-test name") << QStringLiteral(".corvane-write-test-9") << QStringLiteral("_.corvane-write-test-9");
    }

    // Each name saves in the save folder, and a second copy under the prefix.
    void namesThatAlwaysSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        // The parent folder is listed before and after, since a name such as ".." must not place
        // anything outside the save folder.
        const QStringList parentBefore = folderEntries(receiver.folder() + QStringLiteral("/.."));
        QStringList names;
        for (const QByteArray &content : {QByteArray("first"), QByteArray("second")}) {
            const HttpReply reply = curl(receiver.tokenHeader()
                                         + QStringList{QStringLiteral("-H"), QStringLiteral("x-corvane-filename-b64: ") + encodeFileNameHeader(name),
                                                       QStringLiteral("--data-binary"), QString::fromLatin1(content), receiver.url()});
            QCOMPARE(reply.status, 200);
            names << QString::fromStdString(json(reply.body)["name"].get<std::string>());
        }
        const QString prefixed = QString::number(receiver.fixture.clock.millisecondsSinceEpoch()) + QLatin1Char('-') + saved;
        QCOMPARE(names, (QStringList{saved, prefixed}));
        QCOMPARE(fileContent(receiver.folder() + QLatin1Char('/') + saved), QByteArray("first"));
        QCOMPARE(fileContent(receiver.folder() + QLatin1Char('/') + prefixed), QByteArray("second"));
        // Two uploads, two entries: neither a temporary file nor a file under the uncleaned name
        // is left.
        QCOMPARE(folderEntries(receiver.folder()).size(), 2);
        QCOMPARE(folderEntries(receiver.folder() + QStringLiteral("/..")), parentBefore);
        QCOMPARE(state.receivedFiles().recent().size(), 2);
    }

    // An upload in the middle of a Bluetooth file leaves that file alone.
    void anUploadDuringABluetoothFile()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        FakeBlePeripheral &phone = *receiver.fixture.peripheral;
        // The header announces six bytes and the first data packet brings three, so the Bluetooth
        // file is half done when the upload arrives.
        phone.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("bt.bin"), 6)), transferId);
        phone.write(buildPacket(PacketType::Data, "abc"), transferId);
        QVERIFY(waitFor([&] { return phone.writeAnswers.size() == 2; }));
        const HttpReply reply = curl(receiver.tokenHeader()
                                     + QStringList{QStringLiteral("-H"), QStringLiteral("x-corvane-filename: fast.txt"),
                                                   QStringLiteral("--data-binary"), QStringLiteral("fast"), receiver.url()});
        QCOMPARE(reply.status, 200);
        // The upload has written to the same progress display in the meantime. This packet takes
        // the display back: it shows bt.bin again with all six bytes, so the Bluetooth transfer
        // kept its own count.
        phone.write(buildPacket(PacketType::Data, "def"), transferId);
        QVERIFY(waitFor([&] { return phone.writeAnswers.size() == 3; }));
        QCOMPARE(state.incoming().fileName(), std::optional<QString>(QStringLiteral("bt.bin")));
        QCOMPARE(PageModel(state).transferProgressLabel(), QStringLiteral("100% · 6 B / 6 B"));
        phone.write(buildPacket(PacketType::End, {}), transferId);
        // Both files end up in the received list, and the content checks below show that no bytes
        // of one went into the other.
        QVERIFY(waitFor([&] { return state.receivedFiles().recent().size() == 2; }));
        QCOMPARE(fileContent(receiver.folder() + QStringLiteral("/bt.bin")), QByteArray("abcdef"));
        QCOMPARE(fileContent(receiver.folder() + QStringLiteral("/fast.txt")), QByteArray("fast"));
        QCOMPARE(folderEntries(receiver.folder()), (QStringList{QStringLiteral("bt.bin"), QStringLiteral("fast.txt")}));
    }

    // The final flush and rename run on a worker thread; their failure still
    // reaches the reply, and the temporary file goes.
    void failedCommitIsReportedAndLeavesNothing()
    {
        Receiver &receiver = fastReceiver();
        // A directory already has the target name, so the rename at the end fails although every
        // byte has arrived. An ordinary file there would only have led to a prefixed name.
        QVERIFY(QDir(receiver.folder()).mkdir(QStringLiteral("taken.txt")));
        const HttpReply reply = curl(receiver.tokenHeader()
                                     + QStringList{QStringLiteral("-H"), QStringLiteral("x-corvane-filename: taken.txt"),
                                                   QStringLiteral("--data-binary"), QStringLiteral("payload"), receiver.url()});
        QCOMPARE(reply.status, 500);
        QCOMPARE(QString::fromStdString(json(reply.body)["stage"].get<std::string>()), QStringLiteral("파일 저장"));
        // Only the directory made above is left, which means that the temporary file was removed
        // after the failure.
        QCOMPARE(folderEntries(receiver.folder()), QStringList{QStringLiteral("taken.txt")});
        QVERIFY(receiver.state->receivedFiles().recent().isEmpty());
    }

    void chunkedBodyWithoutLength()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        QTemporaryDir source;
        const QByteArray content = randomBytes(1024 * 1024 + 3);
        QFile file(source.filePath(QStringLiteral("body")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        // This field makes curl send the file in chunks without a content-length, so the server
        // learns the size only from the end of the body.
        const HttpReply reply = curl(receiver.tokenHeader()
                                     + QStringList{QStringLiteral("-H"), QStringLiteral("transfer-encoding: chunked"), QStringLiteral("-H"),
                                                   QStringLiteral("x-corvane-filename: chunked.bin"), QStringLiteral("--data-binary"),
                                                   QLatin1Char('@') + file.fileName(), receiver.url()});
        QCOMPARE(reply.status, 200);
        QFile saved(receiver.folder() + QStringLiteral("/chunked.bin"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == content);
        QCOMPARE(state.receivedFiles().recent().first().size, content.size());

        // Without a length the progress stays at 0 until the end.
        RawClient client(receiver.port());
        // One chunk of four bytes and no final chunk: the upload is open and its total unknown, a
        // state that lasts as long as the test needs it.
        client.send(requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()},
                                         {"x-corvane-filename", "slow.bin"},
                                         {"transfer-encoding", "chunked"}})
                    + "4\r\nabcd\r\n");
        QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("slow.bin"); }));
        // A total of 0 stands for "unknown", and the progress must then be 0.0 and not the result
        // of a division by zero.
        QCOMPARE(state.incoming().totalBytes(), 0);
        QCOMPARE(state.incoming().progress(), 0.0);
        // Two more bytes, then the zero-size chunk and the empty trailer that end the body. Four
        // and two make the six bytes expected below.
        client.send("2\r\nef\r\n0\r\n\r\n");
        QVERIFY(waitFor([&] { return client.reply().has_value(); }));
        QCOMPARE(client.reply()->status, 200);
        QCOMPARE(state.receivedFiles().recent().first(), (ReceivedFile{QStringLiteral("slow.bin"), 6, receiver.folder() + QStringLiteral("/slow.bin")}));
        QCOMPARE(state.incoming().progress(), 1.0);
    }

    void uploadsWithQNetworkAccessManagerOnOneConnection()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        QNetworkAccessManager manager;
        // Keeps proxy settings of the system from rerouting a request to loopback.
        manager.setProxy(QNetworkProxy::NoProxy);
        for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("둘.txt")}) {
            QNetworkRequest request(QUrl(receiver.url()));
            request.setRawHeader("x-corvane-token", state.uploads().token()->toLatin1());
            request.setRawHeader("x-corvane-filename-b64", encodeFileNameHeader(name).toLatin1());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
            QNetworkReply *reply = manager.post(request, name.toUtf8());
            // The second post starts only after the first reply is complete, so the manager can
            // send it over the connection it already has.
            QVERIFY(waitFor([&] { return reply->isFinished(); }));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json; charset=utf-8"));
            QCOMPARE(QString::fromUtf8(reply->readAll()), QStringLiteral("{\"ok\":true,\"name\":\"%1\"}").arg(name));
            reply->deleteLater();
        }
        QCOMPARE(state.receivedFiles().recent().size(), 2);
        // Both are in the history, as fast transfers from the phone's address.
        const QList<TransferEvent> &history = state.history().entries();
        // The history runs from new to old, so entry 0 is the second upload.
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].fileName, QStringLiteral("둘.txt"));
        QCOMPARE(history[0].savedPath, receiver.folder() + QStringLiteral("/둘.txt"));
        // The body is the file name itself in UTF-8: three bytes for the Korean letter and four
        // for ".txt", seven in all. A count of characters would give five.
        QCOMPARE(history[0].size, QStringLiteral("둘.txt").toUtf8().size());
        for (const TransferEvent &event : history) {
            QCOMPARE(event.direction, TransferDirection::Received);
            QCOMPARE(event.mode, TransferMode::Fast);
            QCOMPARE(event.result, TransferResult::Done);
            QCOMPARE(event.peer.id, QStringLiteral("127.0.0.1"));
        }
    }

    void cutOffUploadLeavesNothing()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        RawClient client(receiver.port());
        // Announces 10000000 bytes and sends 614400, so the upload cannot finish by itself.
        client.send(requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()},
                                         {"x-corvane-filename", "cut.bin"},
                                         {"content-length", "10000000"}})
                    + randomBytes(600 * 1024));
        // The cut has to come after the upload has begun to write. Cutting earlier could end the
        // connection before the request was admitted, and no failure would be recorded.
        QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("cut.bin") && state.incoming().progress() > 0; }));
        client.cut();
        QVERIFY(waitFor([&] { return logMessages(state).first().startsWith(QStringLiteral("고속 수신 실패")); }));
        QCOMPARE(logMessages(state).first(), QStringLiteral("고속 수신 실패(파일 저장, 파일명: cut.bin): 휴대폰이 연결을 끊었습니다 (connection-closed)"));
        QCOMPARE(folderEntries(receiver.folder()), QStringList());
        QVERIFY(state.receivedFiles().recent().isEmpty());
        // The progress block does not stay at the bytes that came: nothing is under way any more.
        QCOMPARE(state.incoming().fileName(), std::nullopt);
        // The page model is made after the failure and must show the idle state, as though no
        // transfer were under way.
        const PageModel page(state);
        QCOMPARE(page.transferProgressStatus(), QStringLiteral("전송 대기"));
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("0% · 0 B / 0 B"));
        QCOMPARE(page.transferProgressValue(), 0.0);
        // The history has it as failed, and the page says why in the interface language.
        const TransferEvent &failed = state.history().entries().first();
        QCOMPARE(failed.fileName, QStringLiteral("cut.bin"));
        QCOMPARE(failed.result, TransferResult::Failed);
        QCOMPARE(failed.failure->cause, FailureCause::UploadFailed);
        QVERIFY(failed.size > 0);
        QVERIFY(failed.savedPath.isEmpty());
        QCOMPARE(page.endingLine(), QStringLiteral("cut.bin 받기에 실패했습니다: 업로드가 중간에 끊겼습니다"));
    }

    // A failed upload clears the block only while it is the one shown: an
    // upload that wrote after it keeps its progress.
    void aFailureLeavesTheUploadShownSinceAlone()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        const QByteArray token = state.uploads().token()->toLatin1();
        RawClient failing(receiver.port());
        failing.send(requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "first.bin"}, {"content-length", "10000000"}})
                     + randomBytes(100 * 1024));
        QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("first.bin"); }));
        RawClient later(receiver.port());
        later.send(requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "later.bin"}, {"content-length", "10000000"}})
                   + randomBytes(100 * 1024));
        // Waits until later.bin has written to the display, which makes it the upload shown. Only
        // then does the failure of first.bin put the rule to the test.
        QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("later.bin") && state.incoming().receivedBytes() > 0; }));
        failing.cut();
        QVERIFY(waitFor([&] { return logMessages(state).first().startsWith(QStringLiteral("고속 수신 실패(파일 저장, 파일명: first.bin)")); }));
        QCOMPARE(state.incoming().fileName(), std::optional<QString>(QStringLiteral("later.bin")));
        QVERIFY(state.incoming().receivedBytes() > 0);
        // The counterpart: when the upload that is shown fails, the display is cleared.
        later.cut();
        QVERIFY(waitFor([&] { return !state.incoming().fileName().has_value(); }));
    }

    void stopCutsUploadsInProgress()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        RawClient client(receiver.port());
        // A tenth of a megabyte out of ten keeps the upload open until the stop.
        client.send(requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()},
                                         {"x-corvane-filename", "stopped.bin"},
                                         {"content-length", "10000000"}})
                    + randomBytes(100 * 1024));
        QVERIFY(waitFor([&] { return state.incoming().progress() > 0; }));
        QVERIFY(finishes(state.uploads().stopServer()));
        // The failure is logged by the upload's own handling, which may still be running when
        // stopServer() has finished, so the line is waited for.
        QVERIFY(waitFor([&] { return logMessages(state).first().startsWith(QStringLiteral("고속 수신 실패")); }));
        // The cause differs from that of a phone that hangs up, so the log tells a deliberate stop
        // from a lost connection.
        QCOMPARE(logMessages(state).first(), QStringLiteral("고속 수신 실패(파일 저장, 파일명: stopped.bin): 수신을 멈춰 업로드를 끊었습니다 (upload-server-closed)"));
        QVERIFY(waitFor([&] { return client.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(folderEntries(receiver.folder()), QStringList());
    }

    // Switching receiving off ends what the progress block shows at once.
    // Stopping receiving clears whatever the block shows. The stop also cuts
    // off an upload under way, whose own failure clears its display; a file
    // coming over Bluetooth beside the fast server is cleared by the stop alone.
    void stoppingReceivingClearsTheIncomingShown_data()
    {
        QTest::addColumn<IncomingTransport>("transport");
        QTest::newRow("upload under way") << IncomingTransport::WifiUpload;
        QTest::newRow("Bluetooth file under way") << IncomingTransport::BluetoothPackets;
    }

    void stoppingReceivingClearsTheIncomingShown()
    {
        QFETCH(IncomingTransport, transport);
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        // Receiving over Bluetooth runs only with the adapter on. Both rows wait for it, so that
        // stop() ends the same state in each.
        receiver.fixture.peripheral->setState(AdapterState::PoweredOn);
        QVERIFY(waitFor([&] { return state.receiving().isReceiving(); }));
        RawClient client(receiver.port());
        if (transport == IncomingTransport::WifiUpload) {
            client.send(requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()},
                                             {"x-corvane-filename", "switched-off.bin"},
                                             {"content-length", "10000000"}})
                        + randomBytes(100 * 1024));
        } else {
            receiver.fixture.peripheral->write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("switched-off.bin"), 10000000)),
                                               transferId);
            receiver.fixture.peripheral->write(buildPacket(PacketType::Data, randomBytes(100)), transferId);
        }
        // Both transfers announce 10000000 bytes, so even the 100 bytes of the Bluetooth row give
        // a progress above zero. The transport is checked as well, to be sure that the intended
        // kind of transfer is the one shown.
        QVERIFY(waitFor([&] { return state.incoming().transport() == transport && state.incoming().progress() > 0; }));
        QVERIFY(finishes(state.receiving().stop()));
        QVERIFY(!state.receiving().isReceiving());
        // There is no wait between stop() and this check: the display must already be clear when
        // stop() is done.
        QCOMPARE(state.incoming().fileName(), std::nullopt);
        const PageModel page(state);
        QCOMPARE(page.transferProgressStatus(), QStringLiteral("전송 대기"));
        QCOMPARE(page.transferProgressLabel(), QStringLiteral("0% · 0 B / 0 B"));
    }

    void fiftyConcurrentUploadsOfOneName()
    {
        UploadLimits limits;
        limits.connectionsPerPeer = 50; // more at once than a phone opens
        Receiver &receiver = fastReceiver(limits);
        Application &state = *receiver.state;
        const QByteArray content = randomBytes(300 * 1024);
        const QByteArray head = requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()},
                                                     {"x-corvane-filename", "same.bin"},
                                                     {"content-length", QByteArray::number(content.size())}});
        std::list<RawClient> clients;
        // Each client sends the head and the first 102400 of 307200 bytes. A list holds the
        // clients because their sockets cannot move.
        for (int i = 0; i < 50; ++i)
            clients.emplace_back(receiver.port()).send(head + content.left(100 * 1024));
        // Every upload has started before any of them ends.
        QVERIFY(waitFor([&] { return state.incoming().fileName().has_value(); }));
        // Up to here no upload could end, since each still lacked 204800 bytes. Sending the rest
        // to all of them now makes them finish close together and compete for one name.
        for (RawClient &client : clients)
            client.send(content.mid(100 * 1024));
        QVERIFY(waitFor([&] { return std::all_of(clients.begin(), clients.end(), [](const RawClient &c) { return c.reply().has_value(); }); },
                        30000));
        QSet<QString> names;
        for (const RawClient &client : clients) {
            QCOMPARE(client.reply()->status, 200);
            // A set drops duplicates, so 50 entries prove that no two clients were told the same
            // name.
            names.insert(QString::fromStdString(json(client.reply()->body)["name"].get<std::string>()));
        }
        QCOMPARE(names.size(), 50);
        const QStringList entries = folderEntries(receiver.folder());
        QCOMPARE(entries.size(), 50);
        // Each file is read in full: a name shared by two uploads or a mixed-up temporary file
        // would show as wrong content.
        for (const QString &name : entries) {
            QFile file(receiver.folder() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == content);
        }
        QCOMPARE(state.receivedFiles().recent().size(), 50);
    }

    void malformedRequestsAndRefusalsCloseTheConnection()
    {
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        // A refusal ends the connection: the body in flight is discarded and
        // a request pipelined behind it is not handled.
        RawClient refused(receiver.port());
        const QByteArray token = state.uploads().token()->toLatin1();
        // Announces 100000000 bytes but sends only 65536. The server has to answer and close
        // without waiting for the rest.
        refused.send(requestHead("GET", {{"x-corvane-token", token}, {"content-length", "100000000"}}) + randomBytes(64 * 1024));
        QVERIFY(waitFor([&] { return refused.reply().has_value() && refused.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(refused.reply()->status, 403);
        RawClient pipelined(receiver.port());
        // Two complete requests in one write: a refused GET with the body "skip", then a valid
        // POST. If the connection stayed open after the refusal, kept.txt would be saved.
        pipelined.send(requestHead("GET", {{"x-corvane-token", token}, {"content-length", "4"}}) + "skip"
                       + requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "kept.txt"}, {"content-length", "2"}}) + "ok");
        QVERIFY(waitFor([&] { return pipelined.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(pipelined.reply()->status, 403);
        QVERIFY(!QFile::exists(receiver.folder() + QStringLiteral("/kept.txt")));

        RawClient garbage(receiver.port());
        // The request line cannot be parsed, which gives 400. The next client sends a field of
        // 20000 bytes, too large for a request head, and gets 431 instead.
        garbage.send("NOT HTTP AT ALL\r\n\r\n");
        QVERIFY(waitFor([&] { return garbage.reply().has_value(); }));
        QCOMPARE(garbage.reply()->status, 400);
        RawClient huge(receiver.port());
        huge.send("POST /upload HTTP/1.1\r\nx-filler: " + QByteArray(20000, 'a') + "\r\n\r\n");
        QVERIFY(waitFor([&] { return huge.reply().has_value(); }));
        QCOMPARE(huge.reply()->status, 431);
    }

    void keptAliveConnectionCarriesUploadsUntilIdle()
    {
        UploadLimits limits;
        limits.idle = std::chrono::milliseconds(400);
        Receiver &receiver = fastReceiver(limits);
        Application &state = *receiver.state;
        RawClient client(receiver.port());
        const QByteArray token = state.uploads().token()->toLatin1();
        // Both uploads go out in one write, before any reply, so the server has to keep the bytes
        // of the second while it handles the first.
        client.send(requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "one.txt"}, {"content-length", "3"}}) + "one"
                    + requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "two.txt"}, {"content-length", "3"}}) + "two");
        QVERIFY(waitFor([&] { return QFile::exists(receiver.folder() + QStringLiteral("/two.txt")); }));
        QVERIFY(waitFor([&] { return state.receivedFiles().recent().size() == 2; }));
        // Quiet past the idle limit: the server closes it.
        QVERIFY(waitFor([&] { return client.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(fileContent(receiver.folder() + QStringLiteral("/two.txt")), QByteArray("two"));
    }

    void slowRequestHeadIsCut()
    {
        UploadLimits limits;
        limits.head = std::chrono::milliseconds(500);
        Receiver &receiver = fastReceiver(limits);
        Application &state = *receiver.state;
        const QStringList before = state.log().lines();
        // One byte at a time, each well inside any per-read limit.
        RawClient client(receiver.port());
        const QByteArray head = requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()}, {"content-length", "1"}});
        for (qsizetype i = 0; i < head.size() - 1 && client.m_socket.state() == QAbstractSocket::ConnectedState; ++i) {
            client.send(head.mid(i, 1));
            QTest::qWait(50);
        }
        QVERIFY(waitFor([&] { return client.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        // A connection whose head does not arrive in time is closed without a reply and without a
        // log line, so idle visitors do not fill the log.
        QVERIFY(!client.reply());
        QCOMPARE(state.log().lines(), before);

        // A connection that never sends a byte goes the same way.
        RawClient silent(receiver.port());
        QVERIFY(waitFor([&] { return silent.m_socket.state() == QAbstractSocket::UnconnectedState; }));
    }

    void stalledBodyFailsAndLeavesNothing()
    {
        UploadLimits limits;
        // Applies to the gap between two pieces of a body, not to the whole upload. The two
        // clients below fall on either side of it.
        limits.bodyStall = std::chrono::milliseconds(1000);
        Receiver &receiver = fastReceiver(limits);
        Application &state = *receiver.state;
        const QByteArray token = state.uploads().token()->toLatin1();
        // Slow but steady: every piece comes within the limit, the whole takes longer.
        RawClient steady(receiver.port());
        steady.send(requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "steady.bin"}, {"content-length", "8"}}));
        // Eight bytes at 200 ms each take about 1.6 s, longer than the limit of 1 s, while no
        // single gap comes near it.
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(200);
            steady.send("x");
        }
        QVERIFY(waitFor([&] { return steady.reply().has_value(); }));
        QCOMPARE(steady.reply()->status, 200);

        RawClient stalled(receiver.port());
        // Sends 307200 of 1000000 bytes and then falls silent with the connection still open, so
        // only the limit can end this upload.
        stalled.send(requestHead("POST", {{"x-corvane-token", token}, {"x-corvane-filename", "stalled.bin"}, {"content-length", "1000000"}})
                     + randomBytes(300 * 1024));
        QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("stalled.bin") && state.incoming().progress() > 0; }));
        QVERIFY(waitFor([&] { return logMessages(state).first().startsWith(QStringLiteral("고속 수신 실패")); }));
        QCOMPARE(logMessages(state).first(), QStringLiteral("고속 수신 실패(파일 저장, 파일명: stalled.bin): 휴대폰에서 데이터가 더 오지 않습니다 (http-body-stalled)"));
        QVERIFY(waitFor([&] { return stalled.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        // The finished file is the only entry, so the partial data of stalled.bin is gone.
        QCOMPARE(folderEntries(receiver.folder()), QStringList{QStringLiteral("steady.bin")});
        QCOMPARE(state.receivedFiles().recent().size(), 1);
    }

    // Request framing that could smuggle a second request past the token, or
    // save bytes that are not the file: refused, the connection closed, and
    // nothing saved.
    void framingFaultsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request"); // "<token>" stands for the current token
        QTest::addColumn<int>("status");
        // Ends without the blank line, so each row can add its own framing fields before closing
        // the head.
        const QByteArray upload = "POST /upload HTTP/1.1\r\nhost: pc\r\nx-corvane-token: <token>\r\nx-corvane-filename: framed.bin\r\n";
        // A complete upload with a valid token. Were the server to misjudge where the outer body
        // ends, it would read this as a request of its own and save smuggled.bin.
        const QByteArray smuggled = "POST /upload HTTP/1.1\r\nhost: pc\r\nx-corvane-token: <token>\r\nx-corvane-filename: smuggled.bin\r\n"
                                    "content-length: 2\r\n\r\nok";
        const QByteArray chunks = "3\r\nabc\r\n0\r\n\r\n";
        QTest::newRow("identity, a request as its body") << upload + "transfer-encoding: identity\r\n\r\n" + smuggled << 400;
        // Chunked has to be the last coding, or the end of the body cannot be told; hence 400.
        // With "gzip, chunked" below, the end is clear but gzip is not supported, which gives 501.
        QTest::newRow("chunked, gzip") << upload + "transfer-encoding: chunked, gzip\r\n\r\n" + chunks + smuggled << 400;
        QTest::newRow("xchunked") << upload + "transfer-encoding: xchunked\r\n\r\n" + chunks << 400;
        QTest::newRow("chunked twice") << upload + "transfer-encoding: chunked, chunked\r\n\r\n" + chunks << 400;
        QTest::newRow("empty coding") << upload + "transfer-encoding: \r\ncontent-length: 3\r\n\r\nabc" << 400;
        // A plain length does not rescue the request: a transfer coding that the server cannot
        // accept is refused even with a valid content-length beside it.
        QTest::newRow("identity with a length") << upload + "transfer-encoding: identity\r\ncontent-length: 3\r\n\r\nabc" << 400;
        QTest::newRow("gzip, chunked") << upload + "transfer-encoding: gzip, chunked\r\n\r\n" + chunks << 501;
        // Two fields of this name count as one list, "deflate, chunked", so the answer is the same
        // as for the combined form above.
        QTest::newRow("deflate and chunked in two fields")
            << upload + "transfer-encoding: deflate\r\ntransfer-encoding: chunked\r\n\r\n" + chunks << 501;
        // Chunked bodies came with HTTP/1.1, so a 1.0 request that claims one is refused. It also
        // has no host field, which HTTP/1.0 does not require.
        QTest::newRow("coding in HTTP/1.0")
            << "POST /upload HTTP/1.0\r\nx-corvane-token: <token>\r\nx-corvane-filename: framed.bin\r\ntransfer-encoding: chunked\r\n\r\n" + chunks
            << 400;
        QTest::newRow("no host") << QByteArray("POST /upload HTTP/1.1\r\nx-corvane-token: <token>\r\nx-corvane-filename: framed.bin\r\n"
                                               "content-length: 3\r\n\r\nabc")
                                 << 400;
        QTest::newRow("two hosts") << upload + "host: other\r\ncontent-length: 3\r\n\r\nabc" << 400;
        const QByteArray chunked = upload + "transfer-encoding: chunked\r\n\r\n";
        // Chunk sizes are hexadecimal. A one and sixteen zeros is 2 to the power of 64, one more
        // than a 64-bit number holds, and must not wrap round to 0 and pass as the end of the
        // body.
        QTest::newRow("chunk size overflow") << chunked + "10000000000000000\r\nabc\r\n0\r\n\r\n" << 400;
        // A sign, like the 0x prefix in the next row, is something a lenient number parser would
        // take, but a chunk size may hold hexadecimal digits only.
        QTest::newRow("chunk size -1") << chunked + "-1\r\nabc\r\n0\r\n\r\n" << 400;
        QTest::newRow("chunk size 0x5") << chunked + "0x5\r\nhello\r\n0\r\n\r\n" << 400;
        QTest::newRow("bare LF after the size") << chunked + "5\nhello\r\n0\r\n\r\n" << 400;
        // Five bytes are announced and "hello" is there, but a zero follows where the line break
        // belongs.
        QTest::newRow("no CRLF after the data") << chunked + "5\r\nhello0\r\n\r\n" << 400;
        // The line never ends, so the server has to give up at some length and not collect digits
        // without limit. The trailer in the next row is the same case after the last chunk.
        QTest::newRow("size line without end") << chunked + QByteArray(20000, '1') << 400;
        QTest::newRow("trailer without end") << chunked + "0\r\nx-trailer: " + QByteArray(20000, 't') << 400;
    }
    void framingFaultsAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        Receiver &receiver = fastReceiver();
        RawClient client(receiver.port());
        // Replaces every placeholder, so the request hidden in a body carries the valid token too
        // and could really be saved.
        client.send(QByteArray(request).replace("<token>", receiver.state->uploads().token()->toLatin1()));
        QVERIFY(waitFor([&] { return client.m_socket.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY2(client.reply(), client.received().constData());
        QCOMPARE(client.reply()->status, status);
        QVERIFY2(client.reply()->head.contains("\r\nconnection: close"), client.reply()->head.constData());
        QVERIFY2(hasHttpDate(client.reply()->head), client.reply()->head.constData());
        // Counts status lines in everything received: exactly one reply may come, whatever
        // followed the faulty request.
        QCOMPARE(client.received().count("HTTP/1.1"), 1);
        QTest::qWait(100); // a smuggled request would be saved by now
        QCOMPARE(folderEntries(receiver.folder()), QStringList());
        QVERIFY(receiver.state->receivedFiles().recent().isEmpty());
    }

    // HTTP/1.0 has no interim replies: the client sends its body unasked.
    void expectContinueOnHttp10IsIgnored()
    {
        Receiver &receiver = fastReceiver();
        RawClient client(receiver.port());
        client.send("POST /upload HTTP/1.0\r\nx-corvane-token: " + receiver.state->uploads().token()->toLatin1()
                    + "\r\nx-corvane-filename: old.txt\r\nexpect: 100-continue\r\ncontent-length: 3\r\n\r\n");
        // The client keeps its body back and gives the server 300 ms to send something. Nothing
        // may arrive, since an interim reply would be taken for the final one by an HTTP/1.0
        // client.
        QTest::qWait(300);
        QCOMPARE(client.received(), QByteArray());
        client.send("old");
        QVERIFY(waitFor([&] { return client.reply().has_value(); }));
        QCOMPARE(client.reply()->status, 200);
        QVERIFY(hasHttpDate(client.reply()->head));
        QCOMPARE(fileContent(receiver.folder() + QStringLiteral("/old.txt")), QByteArray("old"));
    }

    // A client that shuts down its sending side after its request still reads
    // the reply; then the server closes too.
    void halfClosedClientGetsItsReply_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("5 B") << 5;
        QTest::newRow("100 kB") << 100000;
        QTest::newRow("5 MB") << 5000000;
    }
    void halfClosedClientGetsItsReply()
    {
        QFETCH(int, size);
        Receiver &receiver = fastReceiver();
        const QString name = QStringLiteral("half-%1.bin").arg(size);
        // A separate process plays this client. It is given the port, the body size and the header
        // fields, and reports the status and whether the server closed the connection.
        const QByteArray seen = httpPeer({QStringLiteral("half-close"), QString::number(receiver.port()), QString::number(size),
                                          QStringLiteral("x-corvane-token: ") + *receiver.state->uploads().token(),
                                          QStringLiteral("x-corvane-filename: ") + name});
        QCOMPARE(seen, QByteArray("STATUS 200 closed"));
        // The size on the disk must equal the size sent, so the end of the client's stream was not
        // taken for the end of an incomplete upload.
        QCOMPARE(QFile(receiver.folder() + QLatin1Char('/') + name).size(), size);
    }

    // A reply before the body has arrived reaches a client that reads only
    // after sending its whole body: the server drains what is in flight
    // instead of resetting the connection.
    void earlyRepliesReachAPlainClient_data()
    {
        QTest::addColumn<QStringList>("headers"); // "<token>" stands for the current token
        QTest::addColumn<int>("status");
        QTest::newRow("wrong token") << QStringList{QStringLiteral("x-corvane-token: 0000000000000000")} << 403;
        QTest::newRow("token twice") << QStringList{QStringLiteral("x-corvane-token: <token>"), QStringLiteral("x-corvane-token: <token>")}
                                     << 500;
        QTest::newRow("head over the limit") << QStringList{QStringLiteral("x-filler: ") + QString(20000, u'a')} << 431;
        QTest::newRow("gzip, chunked") << QStringList{QStringLiteral("x-corvane-token: <token>"), QStringLiteral("transfer-encoding: gzip, chunked")}
                                       << 501;
        // The peer's body is not valid chunked data, so the fault is found in the body and not in
        // the head as in the other rows.
        QTest::newRow("malformed chunk") << QStringList{QStringLiteral("x-corvane-token: <token>"), QStringLiteral("transfer-encoding: chunked")}
                                         << 400;
    }
    void earlyRepliesReachAPlainClient()
    {
        QFETCH(QStringList, headers);
        QFETCH(int, status);
        Receiver &receiver = fastReceiver();
        // The token is known only now that the server runs, so the placeholders of the table are
        // replaced here.
        headers.replaceInStrings(QStringLiteral("<token>"), *receiver.state->uploads().token());
        headers << QStringLiteral("x-corvane-filename: early.bin");
        // 64 MiB is far more than socket buffers usually hold, so the client is still sending when
        // the server has already answered.
        const QByteArray seen = httpPeer(QStringList{QStringLiteral("http-client"), QString::number(receiver.port()),
                                                     QString::number(64 * 1024 * 1024)}
                                         + headers);
        QCOMPARE(seen, "STATUS " + QByteArray::number(status));
        QCOMPARE(folderEntries(receiver.folder()), QStringList());
    }

    // A client that never stops sending after an early reply reads the reply;
    // the server drains it within its time and byte limits and holds no more
    // memory for it.
    void lingeringCloseIsBounded_data()
    {
        QTest::addColumn<int>("lingerMs");
        QTest::addColumn<qint64>("lingerBytes");
        // Each row puts one limit out of reach, so that the other has to end the connection. Here
        // that is 500 ms against a byte limit of 2 to the power of 40, in the next row 8 MiB
        // against 30 s.
        QTest::newRow("by time") << 500 << (qint64(1) << 40);
        QTest::newRow("by bytes") << 30000 << qint64(8 * 1024 * 1024);
    }
    void lingeringCloseIsBounded()
    {
        QFETCH(int, lingerMs);
        QFETCH(qint64, lingerBytes);
        UploadLimits limits;
        limits.lingerTime = std::chrono::milliseconds(lingerMs);
        limits.lingerBytes = lingerBytes;
        Receiver &receiver = fastReceiver(limits);
        // Measured before the client starts, so that the difference shows what draining has cost.
        const qint64 residentBefore = residentKiB();
        const QList<QByteArray> seen = httpPeer({QStringLiteral("keep-writing"), QString::number(receiver.port()), QStringLiteral("20"),
                                                 QStringLiteral("x-corvane-token: 0000000000000000")})
                                           .split(' ');
        // The output is a row of words: the first two are the status, the fourth is the bytes sent
        // and the sixth the milliseconds from the reply to the close. A negative time means that
        // it was never closed.
        QCOMPARE(seen.value(0) + ' ' + seen.value(1), QByteArray("STATUS 403"));
        const qint64 sent = seen.value(3).toLongLong();
        const qint64 endedMs = seen.value(5).toLongLong();
        const qint64 grownKiB = residentKiB() - residentBefore;
        qInfo("the client sent %lld bytes and was closed %lld ms after the reply; the process grew by %lld KiB",
              static_cast<long long>(sent), static_cast<long long>(endedMs), static_cast<long long>(grownKiB));
        QVERIFY2(endedMs >= 0, "the connection stayed open");
        // Only the row that is limited by bytes comes in here.
        if (lingerBytes < (qint64(1) << 40)) {
            // The rest of what it sent waited in the two sockets' buffers.
            QVERIFY2(sent < lingerBytes + 64 * 1024 * 1024, qPrintable(QString::number(sent)));
            // The connection ended before the 30 s were over, so it was the byte limit that closed
            // it.
            QVERIFY2(endedMs < lingerMs, qPrintable(QString::number(endedMs)));
        }
#if !defined(__SANITIZE_ADDRESS__)
        // (AddressSanitizer keeps freed memory in quarantine.)
        QVERIFY2(grownKiB < 16 * 1024, qPrintable(QString::number(grownKiB)));
#endif
    }

    // Silent connections take no room from a phone: a newcomer makes room by
    // closing the connection that has waited longest without an admitted
    // request, and one address holds only a few; an upload under way is never
    // closed for room.
    void floodMakesRoomButSparesAdmittedUploads_data()
    {
        QTest::addColumn<int>("connections");
        QTest::newRow("the caps as they are") << UploadLimits().connections;
        // With room for only 24 connections the table is full before both flooding addresses reach
        // their own cap, so the total limit is tested and not just the one per address.
        QTest::newRow("a table smaller than two peers fill") << 24;
    }
    void floodMakesRoomButSparesAdmittedUploads()
    {
        QFETCH(int, connections);
        UploadLimits limits;
        limits.connections = connections;
        Receiver &receiver = fastReceiver(limits);
        Application &state = *receiver.state;
        const QByteArray content = randomBytes(512 * 1024);
        RawClient admitted(receiver.port());
        // Sends 102400 of 524288 bytes. The upload is admitted and then rests, which makes it look
        // as quiet as the flood around it.
        admitted.send(requestHead("POST", {{"x-corvane-token", state.uploads().token()->toLatin1()},
                                           {"x-corvane-filename", "admitted.bin"},
                                           {"content-length", QByteArray::number(content.size())}})
                      + content.left(100 * 1024));
        QVERIFY(waitFor([&] { return state.incoming().fileName() == QStringLiteral("admitted.bin") && state.incoming().progress() > 0; }));

        std::list<QTcpSocket> flood;
        connectSilently(flood, QHostAddress(QStringLiteral("127.0.0.2")), receiver.port(), 300);
        connectSilently(flood, QHostAddress(QStringLiteral("127.0.0.3")), receiver.port(), 300);
        QVERIFY(waitFor([&] { return openOnceSettled(flood).has_value(); }, 30000));
        // Either both addresses are at their cap, or the table is full apart from the place of the
        // admitted upload. With 24 places and the second case, 23 flood connections may stay open.
        const qsizetype expectedOpen = std::min(2 * limits.connectionsPerPeer, limits.connections - 1);
        // The result is not checked here, since the same condition is verified at the end. The
        // line before has made sure that the count is settled, without which an empty value would
        // pass as small enough.
        waitFor([&] { return openOnceSettled(flood) <= expectedOpen; });

        QElapsedTimer clock;
        clock.start();
        const HttpReply reply = curl(receiver.tokenHeader()
                                     + QStringList{QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-H"),
                                                   QStringLiteral("x-corvane-filename: after-flood.txt"), QStringLiteral("--data-binary"),
                                                   QStringLiteral("after"), receiver.url()});
        qInfo("the upload after the flood took %lld ms; %lld flood connections open", static_cast<long long>(clock.elapsed()),
              static_cast<long long>(openOnceSettled(flood).value_or(-1)));
        QCOMPARE(reply.status, 200);
        QCOMPARE(admitted.m_socket.state(), QAbstractSocket::ConnectedState);
        // The remaining 421888 bytes go out only after the flood and the second upload, which
        // shows that the connection survived and not merely its socket state.
        admitted.send(content.mid(100 * 1024));
        QVERIFY(waitFor([&] { return admitted.reply().has_value(); }));
        QCOMPARE(admitted.reply()->status, 200);
        QCOMPARE(fileContent(receiver.folder() + QStringLiteral("/admitted.bin")), content);
        QVERIFY2(openOnceSettled(flood) <= expectedOpen, qPrintable(QString::number(openOnceSettled(flood).value_or(-1))));
    }

    // A request in its handler's hands is not closed for room, even while the
    // handler has yet to read its body; one it has turned down is.
    void requestInItsHandlersHandsIsNotClosedForRoom()
    {
        // Uses the server alone, without an application, so that the test itself is the handler
        // and decides when the body is read.
        UploadServer server;
        UploadLimits limits;
        limits.connections = 4;
        server.setLimits(limits);
        server.listen(QHostAddress::LocalHost);
        std::shared_ptr<UploadRequest> held;
        // The lambda captures by reference and is a named local, so that it outlives the coroutine
        // waiting in it. Calling it starts the wait for a request before any client has connected.
        const auto take = [&]() -> QCoro::Task<> { held = co_await server.nextRequest(); };
        take();
        RawClient client(server.port());
        client.send(requestHead("POST", {{"content-length", "2"}}) + "ok");
        QVERIFY(waitFor([&] { return held != nullptr; }));

        std::list<QTcpSocket> flood;
        connectSilently(flood, QHostAddress(QStringLiteral("127.0.0.2")), server.port(), 20);
        // The flood's newcomers have closed their elders, and only them.
        QVERIFY(waitFor([&] { return openOnceSettled(flood).has_value(); }, 30000));
        // Four places minus the one for the held request leave three for the flood, out of 20 that
        // tried.
        waitFor([&] { return openOnceSettled(flood) <= limits.connections - 1; });
        QCOMPARE(client.m_socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(openOnceSettled(flood), limits.connections - 1);
        const auto answer = [&]() -> QCoro::Task<> {
            // Reads until no chunk is left and answers after that, so the request is finished the
            // regular way although the table was full in between.
            while (co_await held->readChunk()) {
            }
            co_await held->respond(200, {}, "done");
        };
        QVERIFY(finishes(answer()));
        QVERIFY(waitFor([&] { return client.reply().has_value(); }));
        QCOMPARE(client.reply()->body, QByteArray("done"));
    }

    // A client that pipelines requests and never reads the replies holds its
    // connection only until a reply makes no progress for the limit.
    void pipelinerThatNeverReadsIsClosed()
    {
        UploadLimits limits;
        // A short limit and a small buffer bring the server to the point soon where a reply can go
        // no further, because the client does not read.
        limits.replyStall = std::chrono::milliseconds(500);
        limits.replyBuffer = 4096;
        Receiver &receiver = fastReceiver(limits);
        const QStringList before = logMessages(*receiver.state);
        QProcess pipeliner;
        pipeliner.start(QStringLiteral("python3"), {QStringLiteral(CORVANE_HTTP_PEERS), QStringLiteral("pipeline"),
                                                    QString::number(receiver.port()), QStringLiteral("15")});
        QVERIFY(pipeliner.waitForStarted());
        // Gives the client time to pile up unread replies before the ordinary upload arrives,
        // which must be served all the same.
        QTest::qWait(300);
        const HttpReply reply = curl(receiver.tokenHeader()
                                     + QStringList{QStringLiteral("-H"), QStringLiteral("x-corvane-filename: meanwhile.txt"),
                                                   QStringLiteral("--data-binary"), QStringLiteral("meanwhile"), receiver.url()});
        QCOMPARE(reply.status, 200);
        // The wait keeps the event loop running, since the server needs it to notice the stall and
        // close the connection.
        QVERIFY(waitFor([&] { return pipeliner.state() == QProcess::NotRunning; }, 30000));
        const QByteArray seen = pipeliner.readAllStandardOutput().trimmed();
        qInfo("pipeliner: %s", seen.constData());
        QVERIFY2(seen.startsWith("CLOSED"), seen.constData());
        // Its refusals, taken or not, leave no line.
        QCOMPARE(logMessages(*receiver.state), QStringList{QStringLiteral("고속 수신 완료: meanwhile.txt")} + before);
    }

    // Runs last: it takes the test address away.
    void noUsableAddressKeepsTheStandardRecord()
    {
        // True only if the command ran to its end with exit code 0. Blocking is fine here, since
        // the command needs nothing from this process.
        const auto ip = [](const QStringList &arguments) {
            QProcess process;
            process.start(QStringLiteral("ip"), arguments);
            return process.waitForFinished() && process.exitCode() == 0;
        };
        // Takes the test address away and puts a link-local one in its place, so the interface is
        // up and has an address, but none that may be offered to a phone.
        QVERIFY(ip({QStringLiteral("addr"), QStringLiteral("del"), QString::fromLatin1(kTestAddress) + QStringLiteral("/24"),
                    QStringLiteral("dev"), QStringLiteral("veth-test0")}));
        QVERIFY(ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("169.254.7.7/16"), QStringLiteral("dev"),
                    QStringLiteral("veth-test0")}));
        Receiver &receiver = fastReceiver();
        Application &state = *receiver.state;
        // The mode stays fast although no server could start; only the record for the phone falls
        // back to standard, as checked below.
        QCOMPARE(state.mode().mode(), TransferMode::Fast);
        QVERIFY(!state.uploads().server() && !state.uploads().token());
        QCOMPARE(logMessages(state).mid(0, 2), (QStringList{QStringLiteral("고속 Wi-Fi 전송 모드"),
                                                             QStringLiteral("고속 수신 대기 불가: Wi-Fi 주소를 찾지 못했습니다.")}));
        QCOMPARE(compactJson(state.handshake().handshakeRecord()), QByteArray("{\"mode\":\"standard\"}"));
        // Puts the namespace back as it was, with the test address on the interface.
        QVERIFY(ip({QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("169.254.7.7/16"), QStringLiteral("dev"),
                    QStringLiteral("veth-test0")}));
        QVERIFY(ip({QStringLiteral("addr"), QStringLiteral("add"), QString::fromLatin1(kTestAddress) + QStringLiteral("/24"),
                    QStringLiteral("dev"), QStringLiteral("veth-test0")}));
    }
};

int main(int argc, char **argv)
{
    // Comes first, before the application object and any socket exist, so that whatever is opened
    // later belongs to the namespace. This is why the file has its own main() and not one of the
    // QTest macros.
    enterTestNetworkNamespace(argc, argv);
    // Room for the flood's sockets and the server's.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to 4096 or to the hard limit, whichever is lower, and never reduces
    // it: 1024 becomes 4096 if the hard limit allows, while 8192 stays. The flood alone opens 600
    // sockets, and the server's ends of them count in the same process.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
    QCoreApplication application(argc, argv);
    WifiUploadServerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wifi_upload_server.moc"
