// The activity log of a receive and of a send, line for line, against logs
// recorded under tests/state/activity_logs/. Paths under the test's own
// folder and loopback ports are written as <root> and <port>.
//
// CORVANE_RECORD_ACTIVITY_LOGS=1 writes the logs instead of comparing them:
// only for a change that means to change what the log says.

#include "network_namespace.h"
#include "phone_upload_server.h"
#include "receiving_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kDeviceName = QStringLiteral("Corvane Receiver-4242");
// The two phones share a name and differ only in their peer id, so the log of a scan shows how
// equal names are told apart.
const DiscoveredPhone kPixel{QStringLiteral("00000000-0000-0000-0000-a1b2c3d4e5f6"), QStringLiteral("Pixel"), {serviceId}};
const DiscoveredPhone kOtherPixel{QStringLiteral("00000000-0000-0000-0000-0000000099aa"), QStringLiteral("Pixel"), {serviceId}};

// A fixed pattern, the same in every run: 1, 14, 27 and so on, wrapping at 256 (index 20 gives
// 261, stored as 5). As 13 is odd, a value comes back only after 256 bytes, so neighbouring
// packets of 128 bytes differ.
QByteArray bytesOf(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + 1);
    return bytes;
}

// The logs live in the source tree, so CORVANE_SOURCE_DIR must be set for comparing as well as for
// recording.
QString recordedPath(const QString &name)
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/tests/state/activity_logs/") + name + QStringLiteral(".log");
}

// A loaded application with a fixed device name, on a clock that stands still.
struct Scene
{
    // Only prepares the fixture. A test can still change it, as receive() does with the network
    // interfaces, until load() builds the application.
    explicit Scene(AdapterState peripheral, AdapterState central)
    {
        fixture.preferences.values.insert(QStringLiteral("receiver_device_name"), kDeviceName);
        fixture.initialPeripheralState = peripheral;
        fixture.initialCentralState = central;
        fixture.clock.now = QDateTime(QDate(2026, 3, 1), QTime(14, 7), Qt::UTC);
    }
    Application &load()
    {
        state = &fixture.startLoaded();
        return *state;
    }
    QString folder() const { return *state->saveFolder().path(); }

    // The log, oldest first, with what differs from run to run named.
    QByteArray log() const
    {
        static const QRegularExpression port(QStringLiteral("127\\.0\\.0\\.1:[0-9]+"));
        QByteArray text;
        // The application keeps its newest line first, so walking backwards gives the order in
        // which things happened. Each line gets a line break, the last one too.
        for (auto line = state->log().lines().crbegin(); line != state->log().lines().crend(); ++line) {
            QString normalized = *line;
            normalized.replace(fixture.root.path(), QStringLiteral("<root>"));
            normalized.replace(port, QStringLiteral("127.0.0.1:<port>"));
            text += normalized.toUtf8() + '\n';
        }
        return text;
    }

    AppFixture fixture;
    // Null until load() has run; folder() and log() dereference it without a check.
    Application *state = nullptr;
};

// A raw upload to the application's server; the reply's status, or 0.
int upload(quint16 port, const QByteArray &token, const QByteArray &name, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Written before the connection is up: the socket holds the bytes back and sends them once
    // connected.
    socket.write("POST /upload HTTP/1.1\r\nhost: test\r\ncontent-length: " + QByteArray::number(body.size())
                 + "\r\nx-corvane-filename: " + name + "\r\nx-corvane-token: " + token + "\r\n\r\n" + body);
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    // A reply counts as complete when its headers have ended and a closing brace of the body has
    // arrived. A 403 is accepted on its headers alone.
    waitFor([&] { return reply.contains("\r\n\r\n") && (reply.contains("}") || reply.startsWith("HTTP/1.1 403")); });
    // In "HTTP/1.1 200 OK" the status takes the three characters from index 9. An empty reply
    // gives an empty string and so 0.
    return reply.mid(9, 3).toInt();
}

} // namespace

class ActivityLogsTest final : public QObject
{
    Q_OBJECT

    void compareWithRecorded(const QString &name, const QByteArray &log)
    {
        // The QtTest macros return only from this helper and not from the test that calls it, so
        // the tests call it as their last step.
        QFile recorded(recordedPath(name));
        if (qEnvironmentVariableIntValue("CORVANE_RECORD_ACTIVITY_LOGS") == 1) {
            QVERIFY(recorded.open(QIODevice::WriteOnly | QIODevice::Truncate));
            recorded.write(log);
            return;
        }
        QVERIFY2(recorded.open(QIODevice::ReadOnly), qPrintable(recorded.fileName()));
        const QByteArray expected = recorded.readAll();
        if (log != expected) {
            const QList<QByteArray> got = log.split('\n');
            const QList<QByteArray> want = expected.split('\n');
            // value() gives an empty array past the end, so a line that one log has and the other
            // lacks is reported as differing from an empty one.
            for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
                if (got.value(i) != want.value(i))
                    QFAIL(qPrintable(QStringLiteral("line %1 differs:\n  got:      %2\n  recorded: %3")
                                         .arg(i + 1)
                                         .arg(QString::fromUtf8(got.value(i)), QString::fromUtf8(want.value(i)))));
            }
        }
    }

private Q_SLOTS:
    // Bluetooth files (one saved, one skipped, one unreadable header, one that
    // falls back to the temporary folder), then fast uploads (saved, refused,
    // failed), then back to standard and off.
    void receive()
    {
        // Only the peripheral side is powered, so this log covers receiving alone; send() swaps
        // the two states.
        Scene scene(AdapterState::PoweredOn, AdapterState::PoweredOff);
        scene.fixture.network.interfaces = {{QStringLiteral("veth-test0"), {QHostAddress(QString::fromLatin1(kTestAddress))}}};
        Application &state = scene.load();
        // Writes begin only after the start has settled, so that its log lines cannot mix with
        // those of the first file.
        QVERIFY(waitFor([&] { return state.receiving().isReceiving() && !state.receiving().isStarting(); }));
        FakeBlePeripheral &phone = *scene.fixture.peripheral;

        phone.read(transferId);
        QVERIFY(waitFor([&] { return phone.readAnswers.size() == 1; }));
        // A running total, because writeAnswers keeps the answers to all earlier packets. Waiting
        // for each file's last answer before the next one is sent keeps the log in a fixed order.
        int answers = 0;
        const auto send = [&](const QString &name, const QByteArray &bytes) {
            sendFile(phone, name, bytes);
            // Header and end make 2, and the data packets are rounded up: 300 bytes give (300 +
            // 127) / 128 = 3, so 5 answers in all. A skipped file is answered packet by packet as
            // well.
            answers += 2 + static_cast<int>((bytes.size() + 127) / 128);
            return waitFor([&] { return phone.writeAnswers.size() == answers; });
        };
        QVERIFY(send(QStringLiteral("photo.jpg"), bytesOf(300)));
        QVERIFY(send(QStringLiteral(".DS_Store"), bytesOf(10)));
        // One lone packet without data or end, hence one more answer and not the sum that send
        // adds.
        phone.write(buildPacket(PacketType::Header, "{not json"), transferId);
        ++answers;
        QVERIFY(waitFor([&] { return phone.writeAnswers.size() == answers; }));
        // A folder with the file's name blocks saving under that name whatever the user's
        // permissions. It stays in place and also makes the upload of taken.txt below fail with
        // 500.
        QVERIFY(QDir().mkpath(scene.folder() + QStringLiteral("/taken.txt")));
        QVERIFY(send(QStringLiteral("taken.txt"), QByteArray("abc")));

        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        phone.read(transferId);
        QVERIFY(waitFor([&] { return phone.readAnswers.size() == 2; }));
        // Both values are optionals read without a check, so this has to come after the switch to
        // Fast has finished.
        const quint16 port = static_cast<quint16>(state.uploads().endpoint()->port());
        const QByteArray token = state.uploads().token()->toLatin1();
        QCOMPARE(upload(port, token, "note.txt", "hello"), 200);
        QCOMPARE(upload(port, "wrong", "refused.txt", "no"), 403);
        QCOMPARE(upload(port, token, "taken.txt", "xyz"), 500);
        QVERIFY(finishes(state.mode().choose(TransferMode::Standard)));
        QVERIFY(finishes(state.receiving().stop()));

        compareWithRecorded(QStringLiteral("receive"), scene.log());
    }

    // A scan with two phones of one name, a Bluetooth send, a fast send, a
    // cancelled send and one whose connect fails.
    void send()
    {
        Scene scene(AdapterState::PoweredOff, AdapterState::PoweredOn);
        Application &state = scene.load();
        for (const auto &[name, content] : {std::pair{QStringLiteral("a.txt"), QByteArray("abc")},
                                            std::pair{QStringLiteral("b.bin"), bytesOf(300)}}) {
            QFile file(scene.folder() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        // The files must be on disk before the refresh, and the refresh must finish before
        // selectAll(), which can only select what has been listed. Both files stay selected for
        // the sends below.
        QVERIFY(finishes(state.folderFiles().refresh()));
        state.folderFiles().selectAll();
        FakeBleCentral &central = *scene.fixture.central;

        QVERIFY(finishes(state.scanner().start()));
        Q_EMIT central.discovered(kPixel);
        Q_EMIT central.discovered(kOtherPixel);
        // The first phone is seen a second time, so the recorded log also covers a repeated
        // discovery.
        Q_EMIT central.discovered(kPixel);
        QVERIFY(finishes(state.sender().send(kPixel)));

        PhoneUploadServer phoneServer;
        QVERIFY(finishes(state.mode().choose(TransferMode::Fast)));
        // What the fake returns for a read is the server's own record, which leads the fast send
        // to phoneServer. Both selected files then arrive there.
        central.readValue = phoneServer.record();
        QVERIFY(finishes(state.sender().send(kOtherPixel)));
        QCOMPARE(phoneServer.received.size(), 2);

        QVERIFY(finishes(state.mode().choose(TransferMode::Standard)));
        // The fake holds the next write back, so this send cannot finish by itself and is not
        // awaited.
        central.holdCall = QStringLiteral("write");
        state.sender().send(kPixel);
        QVERIFY(waitFor([&] { return state.sender().isSending() && central.calls.contains(QStringLiteral("discoverServices:") + kPixel.peerId); }));
        QTest::qWait(20);
        // Cancelled while the write is still held: released first, the send could run to its end
        // before the cancel arrives.
        state.sender().cancel();
        central.release();
        QVERIFY(waitFor([&] { return !state.sender().isSending(); }));

        central.failNext = QStringLiteral("connect");
        QVERIFY(finishes(state.sender().send(kPixel)));

        compareWithRecorded(QStringLiteral("send"), scene.log());
    }
};

int main(int argc, char **argv)
{
    enterTestNetworkNamespace(argc, argv);
    QCoreApplication application(argc, argv);
    ActivityLogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_activity_logs.moc"
