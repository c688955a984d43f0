/*
 * Plays the phone's side of a transfer against a fake Bluetooth peripheral and checks what the
 * application makes of it. A header packet gives name and size, data packets carry the bytes, and
 * an end packet turns the partial file into a saved one. Writes are handled asynchronously and
 * each is answered, so the tests wait for a cumulative number of answers before they look at the
 * disk, the received list, the log or the progress. A fixed clock makes the prefix given to a
 * second copy predictable.
 */
#include "file_size_limit.h"
#include "receiving_support.h"

#include "ui/page_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A pattern in which lost, repeated or swapped pieces show up: the values run 3, 10, 17 and so on,
// wrap after 255 (index 36) to 6, and repeat after 256 bytes. A shorter result is the beginning of
// a longer one, so bytesOf(30) and bytesOf(300) differ in length alone.
QByteArray bytesOf(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// Hidden files are included, so a leftover partial save, whose name starts with a dot, is seen
// too. Folders are left out. The order is by name.
QStringList visibleFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Holds every thread of Qt's pool until destroyed: disk work handed to the
// pool waits meanwhile, as a very slow disk would make it.
class PoolHeld final
{
public:
    // Queues one waiting task for each thread the pool may have, and returns once all of them are
    // running. From then on no thread is free, and later work stays in the queue. Work already
    // running in the pool is waited for first.
    PoolHeld()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([this] {
                m_started.release();
                m_release.acquire();
            });
        m_started.acquire(m_threads);
    }
    // Also covers a test that leaves early on a failed check, which would otherwise keep the pool
    // blocked.
    ~PoolHeld() { release(); }
    // The queued tasks hold this object's address, so it must stay where it is.
    Q_DISABLE_COPY_MOVE(PoolHeld)

    void release()
    {
        // Setting the count to zero makes a second call release nothing, so the destructor may
        // follow an explicit release.
        m_release.release(m_threads);
        m_threads = 0;
    }

private:
    int m_threads = 0;
    // Counts the tasks that have got a thread; the constructor waits on it.
    QSemaphore m_started;
    // What the tasks wait on; one permit lets one thread go.
    QSemaphore m_release;
};

// A loaded page whose Bluetooth answered, on a fixed clock.
struct Receiver
{
    Receiver()
        : state(fixture.startLoaded())
        , folder(*state.saveFolder().path())
    {
        // Fixes the prefix for second copies: this number of milliseconds followed by a hyphen, as
        // in "1765000000123-photo.jpg".
        fixture.clock.now = QDateTime::fromMSecsSinceEpoch(1765000000123);
    }
    FakeBlePeripheral &phone() { return *fixture.peripheral; }

    // The order of these three matters, as members are initialised in the order of declaration:
    // the fixture starts the application, and the folder is read from it.
    AppFixture fixture;
    Application &state;
    // A copy, which stays usable after the application has been destroyed.
    QString folder;
};

} // namespace

// Expected answer counts run on through a test and are not reset between files. An answer is given
// for ignored, refused or failing content as well, so the count follows from the number of writes
// alone.
class IncomingFileTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFileEndToEnd()
    {
        Receiver receiver;
        const QByteArray photo = bytesOf(300);
        sendFile(receiver.phone(), QStringLiteral("photo.jpg"), photo);
        // Five answers: the header, three data packets for the 300 bytes, and the end.
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 5);
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/photo.jpg")), photo);
        // The newest file comes first. value(0) gives a default entry on an empty list, so a
        // missing file fails the comparison instead of stopping the program.
        QCOMPARE(receiver.state.receivedFiles().recent().value(0), (ReceivedFile{QStringLiteral("photo.jpg"), 300, receiver.folder + QStringLiteral("/photo.jpg")}));
        QVERIFY(receiver.state.folderFiles().files().contains(receiver.folder + QStringLiteral("/photo.jpg")));
        const QStringList messages = messagesInOrder(receiver.state);
        QVERIFY(messages.contains(QStringLiteral("수신 시작: photo.jpg (300 B)")));
        QCOMPARE(messages.last(), QStringLiteral("수신 완료: photo.jpg"));
        // After a save the name is cleared, while the progress stays at full.
        QCOMPARE(receiver.state.incoming().fileName(), std::nullopt);
        QCOMPARE(receiver.state.incoming().progress(), 1.0);

        // The same again gets the prefix; the first copy stays.
        sendFile(receiver.phone(), QStringLiteral("photo.jpg"), bytesOf(30));
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 5 + 3);
        const QString prefixed = QStringLiteral("1765000000123-photo.jpg");
        QCOMPARE(receiver.state.receivedFiles().recent().value(0).name, prefixed);
        QCOMPARE(fileContent(receiver.folder + QLatin1Char('/') + prefixed), bytesOf(30));
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/photo.jpg")), photo);

        // A stray end packet cannot save those bytes a second time.
        receiver.phone().write(buildPacket(PacketType::End, {}), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 9);
        // With neither header nor data before it, the end packet saves an empty file under the
        // default name.
        QCOMPARE(receiver.state.receivedFiles().recent().value(0), (ReceivedFile{QStringLiteral("received.bin"), 0, receiver.folder + QStringLiteral("/received.bin")}));
    }

    void namesAndOrder_data()
    {
        // The column names must match those fetched in namesAndOrder(), which runs once for each
        // row.
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QByteArray>("content");
        const QByteArray end = buildPacket(PacketType::End, {});
        const auto data = [](const QByteArray &bytes, quint32 sequence = 0) { return buildPacket(PacketType::Data, bytes, sequence); };
        const auto header = [](const QByteArray &json) { return buildPacket(PacketType::Header, json); };
        QTest::newRow("no name and no size") << QList<QByteArray>{header("{}"), data("abc"), end} << "received.bin" << QByteArray("abc");
        // The sequence number jumps from 0 to 9, yet the bytes are joined as they arrive: "xy" and
        // "z" give "xyz".
        QTest::newRow("no header at all") << QList<QByteArray>{data("xy"), data("z", 9), end} << "received.bin" << QByteArray("xyz");
        // A second header drops what came before it. "111" must appear nowhere, and no first.txt
        // or partial file may be left.
        QTest::newRow("header in the middle") << QList<QByteArray>{header(R"({"name":"first.txt","size":6})"), data("111"),
                                                                    header(R"({"name":"second.txt","size":3})"), data("222"), end}
                                              << "second.txt" << QByteArray("222");
        // The announced size is no limit: all five bytes are kept although two were promised.
        QTest::newRow("more data than announced") << QList<QByteArray>{header(R"({"name":"big.bin","size":2})"), data("12345"), end}
                                                  << "big.bin" << QByteArray("12345");
        // The slash, the colon and the question mark each become an underscore, so the name can't
        // lead into a subfolder.
        QTest::newRow("a name that needs cleaning") << QList<QByteArray>{header(R"({"name":"a/b:c?.txt","size":1})"), data("q"), end}
                                                    << "a_b_c_.txt" << QByteArray("q");
        QTest::newRow("Korean name") << QList<QByteArray>{header(R"({"name":"보고서 최종.pdf","size":2})"), data("ok"), end}
                                     << "보고서 최종.pdf" << QByteArray("ok");
        QTest::newRow("other characteristic, empty write and type 9 change nothing")
            << QList<QByteArray>{header(R"({"name":"kept.txt","size":2})"), QByteArray(), buildPacket(PacketType(9), "zz"), data("ok"), end}
            << "kept.txt" << QByteArray("ok");
    }

    void namesAndOrder()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QString, savedName);
        QFETCH(QByteArray, content);
        Receiver receiver;
        for (const QByteArray &write : writes)
            receiver.phone().write(write, transferId);
        // A random characteristic, so not the one for transfers. Were these bytes accepted, they
        // would begin a new partial file, and the listing below would show it.
        receiver.phone().write(buildPacket(PacketType::Data, "ignored"), QUuid::createUuid());
        // One more than the row's writes, because the ignored write is answered too.
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), writes.size() + 1);
        QCOMPARE(receiver.state.receivedFiles().recent().size(), 1);
        QCOMPARE(receiver.state.receivedFiles().recent().value(0), (ReceivedFile{savedName, content.size(), receiver.folder + QLatin1Char('/') + savedName}));
        QCOMPARE(fileContent(receiver.folder + QLatin1Char('/') + savedName), content);
        QCOMPARE(visibleFiles(receiver.folder), QStringList{savedName});
    }

    void namesThatAlwaysSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        // Each syllable takes 3 bytes in UTF-8, so 86 of them with ".txt" make 258 + 4 = 262
        // bytes, more than the 255 that common file systems allow for a name.
        const QString hangul(86, QChar(0xD55C));
        QTest::newRow("NUL inside") << QStringLiteral("x.txt\u0000.jpg") << QStringLiteral("x.txt_.jpg");
        QTest::newRow("NUL only") << QString(QChar(0)) << QStringLiteral("_");
        // The override character makes what follows display from right to left, so the end of the
        // name would look like "exe.txt". It is replaced by an underscore.
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Etxt.exe") << QStringLiteral("invoice_txt.exe");
        // These two names stand for folders, so the default name is used instead.
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("received.bin");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("received.bin");
        // A name is cut to 241 bytes, which leaves room for the 14 of the prefix: 241 + 14 = 255.
        // The extension is kept and whole characters are cut: 79 syllables and ".txt" make 237 + 4
        // = 241, while 80 would make 244.
        QTest::newRow("262 bytes of Hangul") << hangul + QStringLiteral(".txt") << hangul.left(79) + QStringLiteral(".txt");
        QTest::newRow("300 n") << QString(300, u'n') << QString(241, u'n');
        // Under its own name the file would be hidden from the folder's list and swept away later
        // as a stale partial save. The underscore in front prevents both.
        QTest::newRow("partial-save name") << QStringLiteral(".corvane-partial-1234abcd") << QStringLiteral("_.corvane-partial-1234abcd");
    }

    // Each name saves in the save folder, and so does a second copy, under the prefix.
    void namesThatAlwaysSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        Receiver receiver;
        // Both files are sent before anything is awaited, so the second must find the first one's
        // name taken even when they come back to back.
        sendFile(receiver.phone(), name, "first");
        sendFile(receiver.phone(), name, "second");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 6);
        const QString prefixed = QStringLiteral("1765000000123-") + saved;
        QCOMPARE(receiver.state.receivedFiles().recent(), (QList<ReceivedFile>{{prefixed, 6, receiver.folder + QLatin1Char('/') + prefixed},
                                                                   {saved, 5, receiver.folder + QLatin1Char('/') + saved}}));
        QCOMPARE(fileContent(receiver.folder + QLatin1Char('/') + saved), QByteArray("first"));
        QCOMPARE(fileContent(receiver.folder + QLatin1Char('/') + prefixed), QByteArray("second"));
        QCOMPARE(visibleFiles(receiver.folder).size(), 2);
        // No fallback took place: the temporary folder wasn't even created.
        QVERIFY(!QDir(receiver.fixture.temporary() + QStringLiteral("/Corvane")).exists());
    }

    // Two phones at once, their packets interleaved: each file is its own.
    void twoPhonesAtOnce()
    {
        Receiver receiver;
        // Writes without a third argument come from the fixture's default phone; this is the
        // address of another one.
        const QString second = QStringLiteral("00000000-0000-0000-0000-0000000000b2");
        const auto data = [](const QByteArray &bytes) { return buildPacket(PacketType::Data, bytes); };
        FakeBlePeripheral &phones = receiver.phone();
        phones.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("a.txt"), 6)), transferId);
        phones.write(data("aaa"), transferId);
        phones.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("b.txt"), 9)), transferId, second);
        phones.write(data("BBB"), transferId, second);
        phones.write(data("bbb"), transferId, second);
        // The last of these five writes came from the second phone, so its file is the one shown.
        QTRY_COMPARE(phones.writeAnswers.size(), 5);
        QCOMPARE(receiver.state.incoming().fileName(), std::optional<QString>(QStringLiteral("b.txt")));
        phones.write(data("AAA"), transferId);
        QTRY_COMPARE(phones.writeAnswers.size(), 6);
        // The progress shown is that of the phone that wrote last.
        QCOMPARE(receiver.state.incoming().fileName(), std::optional<QString>(QStringLiteral("a.txt")));
        QCOMPARE(PageModel(receiver.state).transferProgressLabel(), QStringLiteral("100% · 6 B / 6 B"));
        phones.write(buildPacket(PacketType::End, {}), transferId, second);
        phones.write(data("bbb"), transferId, second); // after its end: a file of its own
        phones.write(buildPacket(PacketType::End, {}), transferId);
        phones.write(buildPacket(PacketType::End, {}), transferId, second);
        // Four more writes since the last count, 6 + 4. The first phone's file stayed open while
        // the second one's ended and a new one began.
        QTRY_COMPARE(phones.writeAnswers.size(), 10);
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/a.txt")), QByteArray("aaaAAA"));
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/b.txt")), QByteArray("BBBbbb"));
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/received.bin")), QByteArray("bbb"));
        QCOMPARE(visibleFiles(receiver.folder), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("received.bin")}));
    }

    // The bytes go to disk as they come, not into memory until the end.
    void dataIsOnDiskBeforeTheEnd()
    {
        Receiver receiver;
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("big.bin"), 1000)), transferId);
        // Eight packets of 125 bytes make up the announced 1000; with the header that is nine
        // answers. No end packet is sent.
        for (int i = 0; i < 8; ++i)
            receiver.phone().write(buildPacket(PacketType::Data, bytesOf(125)), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 9);
        const QStringList partial = visibleFiles(receiver.folder);
        QCOMPARE(partial.size(), 1);
        QVERIFY(partial.first().startsWith(QStringLiteral(".corvane-partial-")));
        // The full size is already in the file system, under the partial name, so the bytes aren't
        // waiting in a buffer for the end packet.
        QCOMPARE(QFileInfo(receiver.folder + QLatin1Char('/') + partial.first()).size(), 1000);
        QCOMPARE(PageModel(receiver.state).transferProgressLabel(), QStringLiteral("100% · 1000 B / 1000 B"));
    }

    // A write failing half-way (a full disk) fails that file at its end
    // packet, and nothing of it stays.
    void aWriteFailingHalfWayIsReportedAtTheEnd()
    {
        Receiver receiver;
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("full.bin"), 100000)), transferId);
        {
            // The 600 packets of 128 bytes come to 76800, above the limit of 65536 that 512 of
            // them would just reach. The limit ends with this block, before the end packet is
            // sent, so the failure reported there has to be one remembered from the data.
            FileSizeLimit limit(64 * 1024);
            for (int i = 0; i < 600; ++i)
                receiver.phone().write(buildPacket(PacketType::Data, bytesOf(128)), transferId);
            QTRY_COMPARE(receiver.phone().writeAnswers.size(), 601);
        }
        // The partial file is removed as soon as the write has failed, not at the end packet.
        QVERIFY(visibleFiles(receiver.folder).isEmpty());
        receiver.phone().write(buildPacket(PacketType::End, {}), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 602);
        QVERIFY(receiver.state.receivedFiles().recent().isEmpty());
        QVERIFY2(receiver.state.errorLine().text()->startsWith(QStringLiteral("파일 저장 실패: PlatformError(file-system / Cannot write file")),
                 qPrintable(*receiver.state.errorLine().text()));
        QCOMPARE(messagesInOrder(receiver.state).last(), *receiver.state.errorLine().text());
        QVERIFY(visibleFiles(receiver.folder).isEmpty());
    }

    // Each row is a way for a transfer to end without its end packet. The first two concern one
    // phone, the last two everything being received.
    void anUnfinishedFileIsDroppedWithoutATrace_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("the phone's link drops") << "link";
        QTest::newRow("the phone's writes are refused") << "refused";
        QTest::newRow("receiving is stopped") << "stop";
        QTest::newRow("the page goes away") << "page";
    }

    void anUnfinishedFileIsDroppedWithoutATrace()
    {
        QFETCH(QString, cause);
        Receiver receiver;
        receiver.fixture.peripheral->setState(AdapterState::PoweredOn);
        QTRY_VERIFY(receiver.state.receiving().isReceiving());
        const QString other = QStringLiteral("00000000-0000-0000-0000-0000000000c3");
        // A second phone's unfinished file shows how far each cause reaches: it must survive when
        // the first phone alone is gone.
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("kept.txt"), 4)), transferId, other);
        receiver.phone().write(buildPacket(PacketType::Data, "kept"), transferId, other);
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("half.bin"), 100)), transferId);
        receiver.phone().write(buildPacket(PacketType::Data, bytesOf(50)), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 4);
        QCOMPARE(visibleFiles(receiver.folder).size(), 2);

        if (cause == QLatin1String("page")) {
            // From here on the application no longer exists and state must not be used; the
            // folder's path is a copy. The partial files must be gone by the time this call
            // returns.
            receiver.fixture.destroyApp(receiver.state);
            QVERIFY(visibleFiles(receiver.folder).isEmpty());
            return;
        }
        // Either way the phone's later writes start anew (a refused phone's
        // only once its link has dropped).
        const bool phoneGone = cause == QLatin1String("link") || cause == QLatin1String("refused");
        // Short enough for the message to disappear within the time that QTRY_COMPARE keeps
        // trying, which is five seconds by default.
        receiver.state.errorLine().passingDuration = std::chrono::milliseconds(300);
        if (cause == QLatin1String("link")) {
            receiver.phone().dropLink();
            // The end is told: in the log, and for a while on the error line.
            QCOMPARE(messagesInOrder(receiver.state).last(), QStringLiteral("수신 중단: half.bin (50 B 받음, 연결이 끊겨 폐기)"));
            QCOMPARE(receiver.state.errorLine().text(),
                     std::optional<QString>(QStringLiteral("half.bin 수신이 중단되었습니다. 연결이 끊겨 파일을 저장하지 않았습니다.")));
            QTRY_COMPARE(receiver.state.errorLine().text(), std::nullopt);
        } else if (cause == QLatin1String("refused")) {
            // Reported with a message of its own, which names the full queue rather than a lost
            // link.
            receiver.phone().refuseWrites();
            QCOMPARE(messagesInOrder(receiver.state).last(), QStringLiteral("수신 대기열 초과로 전송 중단: half.bin"));
        } else {
            // Stopping is the user's own doing, so the log must hold no line about an interrupted
            // transfer.
            receiver.state.receiving().stop();
            QTRY_VERIFY(!receiver.state.receiving().isReceiving());
            QVERIFY(!messagesInOrder(receiver.state).join(u'\n').contains(QStringLiteral("수신 중단")));
        }
        QCOMPARE(receiver.state.incoming().fileName(), std::nullopt);
        // One partial file is left when a single phone is gone, that of the other phone. Stopping
        // drops both.
        QCOMPARE(visibleFiles(receiver.folder).size(), phoneGone ? 1 : 0);

        // What the phone still writes of that file is not saved either.
        receiver.phone().write(buildPacket(PacketType::Data, bytesOf(50)), transferId);
        receiver.phone().write(buildPacket(PacketType::End, {}), transferId);
        receiver.phone().write(buildPacket(PacketType::End, {}), transferId, other);
        // The four writes from before and these three. They are answered even when receiving has
        // been stopped.
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 7);
        if (phoneGone) {
            // A phone that comes back without a header is a new file, as "received.bin"; the other phone is untouched.
            QCOMPARE(fileContent(receiver.folder + QStringLiteral("/received.bin")), bytesOf(50));
            QCOMPARE(fileContent(receiver.folder + QStringLiteral("/kept.txt")), QByteArray("kept"));
        } else {
            QVERIFY(visibleFiles(receiver.folder).isEmpty());
            QVERIFY(receiver.state.receivedFiles().recent().isEmpty());
        }
        QVERIFY(!visibleFiles(receiver.folder).join(u' ').contains(QStringLiteral(".corvane-partial-")));
    }

    void progressFollowsTheAnnouncedSize()
    {
        Receiver receiver;
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("p.bin"), 200)), transferId);
        receiver.phone().write(buildPacket(PacketType::Data, QByteArray(50, 'p')), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 2);
        // 50 of 200 bytes. The next header gives no size, so the progress then stays at 0 however
        // many bytes arrive.
        QCOMPARE(receiver.state.incoming().progress(), 0.25);
        QCOMPARE(PageModel(receiver.state).transferProgressLabel(), QStringLiteral("25% · 50 B / 200 B"));

        receiver.phone().write(buildPacket(PacketType::Header, QByteArray("{}")), transferId);
        receiver.phone().write(buildPacket(PacketType::Data, QByteArray(50, 'p')), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 4);
        QCOMPARE(receiver.state.incoming().progress(), 0.0);
    }

    void metadataFilesAreSkipped()
    {
        Receiver receiver;
        // Archives made on macOS carry such "__MACOSX" and "._" entries beside the real files.
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("__MACOSX/._photo.jpg"), 4)), transferId);
        receiver.phone().write(buildPacket(PacketType::Data, "meta"), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 2);
        QVERIFY(receiver.state.incoming().skipped());
        // The bytes of a skipped file aren't written even as a partial save. The skipped state
        // lasts until the end packet, which clears it and leaves a single log line.
        QVERIFY(visibleFiles(receiver.folder).isEmpty());
        receiver.phone().write(buildPacket(PacketType::End, {}), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 3);
        QVERIFY(!receiver.state.incoming().skipped());
        QCOMPARE(receiver.state.incoming().fileName(), std::nullopt);
        QVERIFY(receiver.state.receivedFiles().recent().isEmpty());
        QVERIFY(visibleFiles(receiver.folder).isEmpty());
        QCOMPARE(messagesInOrder(receiver.state).last(), QStringLiteral("시스템 메타데이터 파일 건너뜀: __MACOSX/._photo.jpg"));
    }

    void aFolderOfTheSameNameFallsBackToTheTemporaryFolder()
    {
        Receiver receiver;
        // A folder can't be replaced by a file of the same name, which makes the save fail here.
        QVERIFY(QDir(receiver.folder).mkdir(QStringLiteral("report.pdf")));
        sendFile(receiver.phone(), QStringLiteral("report.pdf"), "pdf!");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 3);
        const QString prefixed = QStringLiteral("1765000000123-report.pdf");
        // The file keeps its clock prefix in the temporary folder, and the received list gives the
        // place where it really is.
        QCOMPARE(receiver.state.receivedFiles().recent().value(0), (ReceivedFile{prefixed, 4, receiver.fixture.temporary() + QStringLiteral("/Corvane/") + prefixed}));
        QCOMPARE(fileContent(receiver.fixture.temporary() + QStringLiteral("/Corvane/") + prefixed), QByteArray("pdf!"));
        QVERIFY(messagesInOrder(receiver.state).contains(
            QStringLiteral("수신 완료: ") + prefixed));
        // The whole log is searched because later messages follow this one, and just its beginning
        // is compared, since the rest depends on the platform's error.
        bool fallbackLogged = false;
        for (const QString &message : messagesInOrder(receiver.state))
            fallbackLogged |= message.startsWith(QStringLiteral("저장 실패, 임시 폴더에 저장합니다: PlatformError(file-system"));
        QVERIFY(fallbackLogged);
    }

    void aSaveThatFailsEverywhereIsReported()
    {
        Receiver receiver;
        // A folder holds the name, and the temporary folder is blocked by a plain file.
        QVERIFY(QDir(receiver.folder).mkdir(QStringLiteral("report.pdf")));
        // A plain file where the fallback needs a folder, so that folder can't be created and the
        // second attempt fails as well.
        QFile blocker(receiver.fixture.temporary() + QStringLiteral("/Corvane"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        sendFile(receiver.phone(), QStringLiteral("report.pdf"), "x");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 3);
        QVERIFY(receiver.state.receivedFiles().recent().isEmpty());
        QVERIFY(receiver.state.errorLine().text()->startsWith(QStringLiteral("파일 저장 실패: ")));
        QCOMPARE(messagesInOrder(receiver.state).last(), *receiver.state.errorLine().text());
        // A failed save resets the transfer as a finished one does, so the next file starts from
        // nothing.
        QCOMPARE(receiver.state.incoming().fileName(), std::nullopt);
        QCOMPARE(receiver.state.incoming().receivedBytes(), 0);
        // The folder named report.pdf doesn't count here, as just files are listed; a leftover
        // partial file would.
        QVERIFY(visibleFiles(receiver.folder).isEmpty());
    }

    void anUnreadableHeaderChangesNothing()
    {
        Receiver receiver;
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("keep.txt"), 10)), transferId);
        receiver.phone().write(buildPacket(PacketType::Data, "12345"), transferId);
        // Valid JSON, but the name is a number. The header is refused as a whole, so the file
        // under way keeps its name, its 5 received bytes and its total of 10.
        receiver.phone().write(buildPacket(PacketType::Header, "{\"name\":7}"), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 3);
        QCOMPARE(receiver.state.incoming().fileName(), std::optional<QString>(QStringLiteral("keep.txt")));
        QCOMPARE(receiver.state.incoming().receivedBytes(), 5);
        QCOMPARE(receiver.state.incoming().totalBytes(), 10);
        QVERIFY(messagesInOrder(receiver.state).last().startsWith(QStringLiteral("수신 헤더 읽기 실패: Bad state: ")));
    }

    // The end packet's flush and rename wait off the event loop; the phone's
    // answer still waits for them.
    void theSaveCommitsOffTheEventLoop()
    {
        Receiver receiver;
        const QByteArray photo = bytesOf(300);
        receiver.phone().write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("photo.jpg"), photo.size())), transferId);
        receiver.phone().write(buildPacket(PacketType::Data, photo), transferId);
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 2);

        // Taken after the header and the data have been answered, so that what waits for a thread
        // is the work of the end packet.
        PoolHeld slowDisk;
        receiver.phone().write(buildPacket(PacketType::End, {}), transferId);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(5);
        // Ten ticks show that the event loop keeps running while the save waits. Blocked on the
        // disk, it would deliver none and the wait would fail.
        QVERIFY(waitFor([&] { return ticks >= 10; }));
        // Still two: an answer now would tell the phone that the file is saved before it is.
        QCOMPARE(receiver.phone().writeAnswers.size(), 2);
        QVERIFY(!QFileInfo::exists(receiver.folder + QStringLiteral("/photo.jpg")));

        // Has to come before the wait below, since the answer depends on a free thread.
        slowDisk.release();
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 3);
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/photo.jpg")), photo);
        QCOMPARE(messagesInOrder(receiver.state).last(), QStringLiteral("수신 완료: photo.jpg"));
    }

    // A saved file joins the list by itself: a file put there by another
    // program meanwhile shows only at the next listing.
    void aSavedFileJoinsTheListWithoutListingTheFolder()
    {
        Receiver receiver;
        // A listing still running from the start could pick up the outside file made next and
        // spoil the check.
        QVERIFY(finishes(receiver.state.folderFiles().refresh())); // the listing at load is over
        QFile outside(receiver.folder + QStringLiteral("/c-outside.txt"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        sendFile(receiver.phone(), QStringLiteral("b.txt"), "bee");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 3);
        sendFile(receiver.phone(), QStringLiteral("d.txt"), "dee");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 6);
        sendFile(receiver.phone(), QStringLiteral("a.txt"), "ay");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 9);
        const QString folder = receiver.folder + QLatin1Char('/');
        // Sent as b, d, a but listed by name. c-outside.txt is missing although it is on disk,
        // which shows that no save listed the folder again.
        QCOMPARE(receiver.state.folderFiles().files(), (QStringList{folder + QStringLiteral("a.txt"), folder + QStringLiteral("b.txt"), folder + QStringLiteral("d.txt")}));

        QVERIFY(finishes(receiver.state.folderFiles().refresh()));
        QCOMPARE(receiver.state.folderFiles().files(), (QStringList{folder + QStringLiteral("a.txt"), folder + QStringLiteral("b.txt"),
                                                                    folder + QStringLiteral("c-outside.txt"), folder + QStringLiteral("d.txt")}));
    }

    void writesAreHandledInArrivalOrderEvenDuringASave()
    {
        Receiver receiver;
        // Two files back to back, the second header arriving while the first
        // end packet is still being handled.
        sendFile(receiver.phone(), QStringLiteral("one.txt"), "first");
        sendFile(receiver.phone(), QStringLiteral("two.txt"), "second");
        QTRY_COMPARE(receiver.phone().writeAnswers.size(), 6);
        // The answers must already be in ascending order, so sorting a copy changes nothing. An
        // answer that overtook the save before it would break this.
        QList<quint64> sorted = receiver.phone().writeAnswers;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(receiver.phone().writeAnswers, sorted);
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/one.txt")), QByteArray("first"));
        QCOMPARE(fileContent(receiver.folder + QStringLiteral("/two.txt")), QByteArray("second"));
    }
};

// PageModel works without a GUI application, so a QCoreApplication is enough here too.
QTEST_GUILESS_MAIN(IncomingFileTest)
#include "test_incoming_file.moc"
