// The upload receiver alone: its server on loopback, fakes for the network
// information, a temporary save folder.
#include "app_fixture.h"
#include "saving_services.h"

#include "services/receive/upload_receiver.h"
#include "transfer/upload_protocol.h"

#include <QTcpSocket>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

struct Reply
{
    int status = 0;
    QByteArray body;
};

// One request on a fresh loopback connection; status 0 when no whole reply came.
Reply post(quint16 port, const QByteArray &method, const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The connection: close field makes the server end the connection after its reply, and the
    // wait further down ends only on that. The length is taken from body, so it matches what is
    // sent: 70001 for the long upload, 6 for "secret".
    QByteArray request = method + " /upload HTTP/1.1\r\nhost: test\r\nconnection: close\r\ncontent-length: "
                         + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    socket.write(request + "\r\n" + body);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    // Nothing arrives before the event loop runs inside this wait, so connecting readyRead after
    // the write loses no bytes.
    waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    // "HTTP/1.1 " takes nine characters, so the three from offset 9 are the status, as in
    // "HTTP/1.1 403". The body starts four bytes past end, after the blank line.
    return Reply{received.mid(9, 3).toInt(), received.mid(end + 4)};
}

// Builds the receiver from the other two members, so uploads has to stay declared after parts and
// network. The destructor stops the server while all three still exist, and it also runs when a
// failed check returns early from a test.
struct Uploading
{
    // This address shows up only as the host of the advertised endpoint. The requests themselves
    // go to loopback with the same port.
    Uploading() { network.interfaces = {InterfaceAddresses{QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("192.0.2.10"))}}}; }
    ~Uploading() { finishes(uploads.stopServer()); }

    // Endpoint and token are optionals that hold a value only while the server runs, so call
    // port() and token() after ensureServer().
    quint16 port() const { return static_cast<quint16>(uploads.endpoint()->port()); }
    QByteArray token() const { return uploads.token()->toUtf8(); }

    SavingServices parts;
    FakeNetworkInfo network;
    UploadReceiver uploads{network, parts.saveFolder, parts.incoming, parts.received, parts.folderFiles, parts.log, parts.clock};
};

} // namespace

class TestUploadReceiver final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneUploadIsSavedAndLogged()
    {
        Uploading uploading;
        QVERIFY(finishes(uploading.uploads.ensureServer()));
        QCOMPARE(uploading.uploads.endpoint()->toString(), QStringLiteral("http://192.0.2.10:%1/upload").arg(uploading.port()));

        // 70001 bytes, with a last byte unlike the others, so that a lost or cut tail shows in the
        // comparison.
        const QByteArray body = QByteArray(70000, 'u') + "!";
        const Reply reply = post(uploading.port(), "POST",
                                 {{kTokenHeader, uploading.token()},
                                  {kFileNameB64Header, encodeFileNameHeader(QStringLiteral("노트.txt")).toLatin1()}},
                                 body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("{\"ok\":true,\"name\":\"노트.txt\"}"));
        // The reply can reach the client before the completion line is in the log, hence a wait
        // instead of a direct check.
        QVERIFY(waitFor([&] { return messagesInOrder(uploading.parts.log).size() == 2; }));

        const QString path = uploading.parts.folder() + QStringLiteral("/노트.txt");
        QCOMPARE(fileContent(path), body);
        QCOMPARE(uploading.parts.namesOnDisk(), QStringList{QStringLiteral("노트.txt")});
        QCOMPARE(uploading.parts.received.recent(), QList<ReceivedFile>({ReceivedFile{QStringLiteral("노트.txt"), body.size(), path}}));
        QCOMPARE(messagesInOrder(uploading.parts.log),
                 QStringList({QStringLiteral("고속 수신 준비 완료"), QStringLiteral("고속 수신 완료: 노트.txt")}));
    }

    // Refused at once, unlogged, with nothing saved or shown.
    void aRequestWithoutTheTokenIsRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("token"); // "<valid>" stands for the server's own
        QTest::newRow("wrong token") << QByteArray("POST") << QByteArray("0000000000000000");
        QTest::newRow("token one digit short") << QByteArray("POST") << QByteArray("<short>");
        QTest::newRow("no token") << QByteArray("POST") << QByteArray();
        QTest::newRow("right token, not a POST") << QByteArray("PUT") << QByteArray("<valid>");
    }

    void aRequestWithoutTheTokenIsRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, token);
        Uploading uploading;
        QVERIFY(finishes(uploading.uploads.ensureServer()));
        // The token is made when the server starts, after the table was filled, so the rows hold
        // placeholders that are replaced here. Dropping one digit leaves a true prefix, which must
        // not pass either.
        if (token == "<valid>")
            token = uploading.token();
        if (token == "<short>")
            token = uploading.token().chopped(1);
        QList<std::pair<QByteArray, QByteArray>> headers{{kFileNameHeader, "x.txt"}};
        if (!token.isEmpty())
            headers.append({kTokenHeader, token});

        const Reply reply = post(uploading.port(), method, headers, "secret");
        QCOMPARE(reply.status, 403);
        QVERIFY(uploading.parts.namesOnDisk().isEmpty());
        QVERIFY(uploading.parts.received.recent().isEmpty());
        QVERIFY(!uploading.parts.incoming.fileName());
        QCOMPARE(messagesInOrder(uploading.parts.log), QStringList{QStringLiteral("고속 수신 준비 완료")});
    }
};

QTEST_GUILESS_MAIN(TestUploadReceiver)
#include "test_upload_receiver.moc"
