/*
 * Follows finished transfers from the moment they end to the history file, and back after a
 * restart. Some tests put a TransferHistory or a TransferEndingLine to work alone, with events
 * from receivedEvent; the others start an application through AppFixture, with a fake peripheral
 * that receives and a fake central that sends. There a transfer leads to a signal, an entry in the
 * history and, for a failed receive or a send run, an ending in endingLine. Entries are held
 * newest first while the file grows at its end.
 */
#include "receiving_support.h"

#include "services/history/transfer_ending_line.h"
#include "services/history/transfer_history.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The target of the send tests; its name and peerId must come back as the peer of each sent event.
const DiscoveredPhone kPixel{QStringLiteral("00000000-0000-0000-0000-a1b2c3d4e5f6"), QStringLiteral("Pixel"), {serviceId}};

// The number sets name, size and time together, so a higher number is also a later event. Number 3
// gives file-3.txt with size 3, finished 3000 ms after the base time.
TransferEvent receivedEvent(int number)
{
    TransferEvent event;
    event.direction = TransferDirection::Received;
    event.peer = TransferPeer{QString(), QStringLiteral("phone-1")};
    event.fileName = QStringLiteral("file-%1.txt").arg(number);
    event.size = number;
    event.finishedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + number * 1000LL);
    event.savedPath = QStringLiteral("/home/u/Documents/Corvane/") + event.fileName;
    return event;
}

// Keeps the order of the entries, so a comparison checks the sorting as well as the content.
QStringList fileNames(const QList<TransferEvent> &entries)
{
    QStringList names;
    for (const TransferEvent &event : entries)
        names.append(event.fileName);
    return names;
}

// Counts records as the file holds them, readable or not. A file that ends in a newline splits
// into one empty piece too many: "a\nb\n" gives three pieces, and the last is dropped. A file that
// can't be opened gives an empty list, the same as an empty file.
QList<QByteArray> linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A history loaded from path, its load awaited.
std::unique_ptr<TransferHistory> loadedHistory(const QString &path)
{
    auto history = std::make_unique<TransferHistory>(path);
    // Without this wait the caller could look at entries before the file has been read.
    finishes(history->load());
    return history;
}

} // namespace

// Each test builds its own fixture or temporary folder, so no history carries over from one test
// to the next.
class TransferHistoryTest final : public QObject
{
    Q_OBJECT

    // Events as the application hears them, in order.
    struct Heard
    {
        // Listens from its construction on, so a test makes it after its setup and then counts
        // only the events of the transfers it starts itself.
        explicit Heard(Application &app)
        {
            QObject::connect(&app, &Application::transferFinished, &app, [this](const TransferEvent &event) { events.append(event); });
            QObject::connect(&app, &Application::sendRunFinished, &app, [this](const SendRunEnding &ending) { runs.append(ending); });
        }
        QList<TransferEvent> events;
        QList<SendRunEnding> runs;
    };

    // A loaded application with both roles on and receiving.
    static Application &receivingApp(AppFixture &fixture)
    {
        // Both states are initial ones, so they are set before the application starts.
        fixture.initialPeripheralState = AdapterState::PoweredOn;
        fixture.initialCentralState = AdapterState::PoweredOn;
        Application &app = fixture.startLoaded();
        waitFor([&] { return app.receiving().isReceiving(); });
        return app;
    }

    // Prepares a send: the files are written to the save folder, the listing is refreshed to take
    // them in, and then all of them are selected. The refresh has to finish first, or the
    // selection would be made on a listing without the new files. The send itself is given only
    // the phone, not the files.
    static void putInFolder(Application &app, const QList<std::pair<QString, QByteArray>> &files)
    {
        for (const auto &[name, content] : files) {
            QFile file(*app.saveFolder().path() + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        finishes(app.folderFiles().refresh());
        app.folderFiles().selectAll();
    }

private Q_SLOTS:
    void aLineReadsBackAsWritten_data()
    {
        QTest::addColumn<TransferEvent>("event");
        TransferEvent saved = receivedEvent(1);
        // Quotes and a line break in the name have to be escaped, since the file keeps one record
        // per line.
        saved.fileName = QStringLiteral("사진 \"1\"\n.jpg");
        QTest::newRow("received, saved, odd name") << saved;
        TransferEvent failed;
        failed.direction = TransferDirection::Sent;
        failed.mode = TransferMode::Fast;
        failed.peer = TransferPeer{QStringLiteral("Galaxy (1234)"), QStringLiteral("aa-bb")};
        failed.fileName = QStringLiteral("a.txt");
        // More than 32 bits can hold, so a size cut to an int on the way would show.
        failed.size = 5'000'000'000;
        failed.result = TransferResult::Failed;
        failed.failure = TransferFailure{FailureCause::SendFailed, QStringLiteral("TimeoutError: connect")};
        // The 250 ms check that the written time keeps its fraction of a second.
        failed.finishedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 250));
        QTest::newRow("sent, failed") << failed;
        // Differs from the failed row only in its result and in having no failure, so an absent
        // failure must read back as absent, not as an empty one.
        TransferEvent cancelled = failed;
        cancelled.result = TransferResult::Cancelled;
        cancelled.failure.reset();
        QTest::newRow("sent, cancelled") << cancelled;
    }
    void aLineReadsBackAsWritten()
    {
        QFETCH(TransferEvent, event);
        const QByteArray line = historyLine(event);
        // A raw line break would split the record in two when the file is read line by line.
        QVERIFY(!line.contains('\n'));
        QCOMPARE(parseHistoryLine(line), std::optional<TransferEvent>(event));
    }

    void aRestartKeepsTheHistoryAndTheRecentList()
    {
        AppFixture fixture;
        // The path comes from the fixture's environment and lies under its home, which keeps the
        // test off the history of the user who runs it.
        const QString path = TransferHistory::defaultFilePath(fixture.environment);
        QVERIFY(path.startsWith(fixture.home() + QStringLiteral("/.local/share/")));
        {
            Application &app = receivingApp(fixture);
            // Seven files are more than the five of the recent list, and each has as many bytes as
            // its number, so photo-7.jpg must show size 7.
            for (int i = 1; i <= 7; ++i)
                sendFile(*fixture.peripheral, QStringLiteral("photo-%1.jpg").arg(i), QByteArray(i, 'x'));
            QVERIFY(waitFor([&] { return app.history().entries().size() == 7; }));
            fixture.destroyApp(app); // waits for its writes
        }
        // One line per file; nothing was rewritten or written twice.
        QCOMPARE(linesOf(path).size(), 7);

        Application &again = fixture.startLoaded();
        QVERIFY(waitFor([&] { return again.history().entries().size() == 7; }));
        const TransferEvent &newest = again.history().entries().first();
        QCOMPARE(newest.fileName, QStringLiteral("photo-7.jpg"));
        QCOMPARE(newest.direction, TransferDirection::Received);
        QCOMPARE(newest.result, TransferResult::Done);
        QCOMPARE(newest.size, 7);
        QCOMPARE(newest.peer.id, QLatin1String(FakeBlePeripheral::kPhone));
        QVERIFY(QFile::exists(newest.savedPath));
        QCOMPARE(newest.finishedAt, fixture.clock.localNow());
        // The recent list starts with the newest five of the last run.
        QStringList recent;
        for (const ReceivedFile &file : again.receivedFiles().recent())
            recent.append(file.name);
        QCOMPARE(recent, (QStringList{QStringLiteral("photo-7.jpg"), QStringLiteral("photo-6.jpg"), QStringLiteral("photo-5.jpg"),
                                      QStringLiteral("photo-4.jpg"), QStringLiteral("photo-3.jpg")}));
        QCOMPARE(again.receivedFiles().recent().first().path, newest.savedPath);

        // Clear forgets both, and so does the next start.
        again.clearHistory();
        // The lists are empty at once, but the file follows later. The write is awaited before a
        // second history reads the same path, which could otherwise still find the old entries.
        QVERIFY(again.history().entries().isEmpty() && again.receivedFiles().recent().isEmpty());
        QVERIFY(finishes(again.history().written()));
        QVERIFY(loadedHistory(path)->entries().isEmpty());
    }

    void unreadableLinesAreSkipped()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.jsonl"));
        // A well-formed record with a direction the parser doesn't know. It is number 3, so
        // file-3.txt would turn up in the names below if it were accepted.
        QByteArray unknownWord = historyLine(receivedEvent(3));
        unknownWord.replace("\"received\"", "\"forwarded\"");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(historyLine(receivedEvent(1)) + "\n" //
                   + "{\"time\":\n" // cut short by a crash
                   + "not json at all\n" //
                   + "\xff\xfe\n" // not UTF-8
                   + "{\"time\":\"2026-01-01T00:00:00Z\"}\n" // members missing
                   + unknownWord + "\n" //
                   + "\n" //
                   + historyLine(receivedEvent(2)) + "\n");
        file.close();
        auto history = loadedHistory(path);
        // The file holds 1 before 2, and entries turn that round to newest first.
        QCOMPARE(fileNames(history->entries()), (QStringList{QStringLiteral("file-2.txt"), QStringLiteral("file-1.txt")}));
        // What comes next is appended after them.
        history->record(receivedEvent(4));
        // Destroyed before the path is read again, so that the new record is in the file by then.
        history.reset();
        QCOMPARE(fileNames(loadedHistory(path)->entries()),
                 (QStringList{QStringLiteral("file-4.txt"), QStringLiteral("file-2.txt"), QStringLiteral("file-1.txt")}));
    }

    void theNewestThousandAreKept()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("data/history.jsonl")); // a folder made on the first write
        // After kAll records the oldest kMore are gone.
        constexpr int kMore = TransferHistory::kSlackLines + 20; // past the cap by enough for one rewrite
        constexpr int kAll = TransferHistory::kKeptEntries + kMore;
        {
            auto history = loadedHistory(path);
            for (int i = 1; i <= kAll; ++i)
                history->record(receivedEvent(i));
            QCOMPARE(history->entries().size(), TransferHistory::kKeptEntries);
            QCOMPARE(history->entries().first().fileName, QStringLiteral("file-%1.txt").arg(kAll));
        }
        // Rewritten once on the way, then appended to: cheap appends, a bounded file.
        const qsizetype lines = linesOf(path).size();
        // Without a rewrite the file would hold all kAll lines, 20 over the upper bound. A rewrite
        // on every record would leave no more than kKeptEntries, which the lower bound rules out.
        QVERIFY2(lines > TransferHistory::kKeptEntries && lines <= TransferHistory::kKeptEntries + TransferHistory::kSlackLines,
                 qPrintable(QString::number(lines)));
        QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
        const auto reloaded = loadedHistory(path);
        QCOMPARE(reloaded->entries().size(), TransferHistory::kKeptEntries);
        QCOMPARE(reloaded->entries().first().fileName, QStringLiteral("file-%1.txt").arg(kAll));
        // Entries kMore + 1 to kAll are exactly kKeptEntries in number, so the oldest one left is
        // kMore + 1.
        QCOMPARE(reloaded->entries().last().fileName, QStringLiteral("file-%1.txt").arg(kMore + 1));
    }

    // Two ways for a receive to break off, told apart by their result: a lost link is a failure
    // with a cause, while stopping the receiving counts as a cancel.
    void bluetoothReceivesThatEndBadly()
    {
        AppFixture fixture;
        Application &app = receivingApp(fixture);
        Heard heard(app);
        FakeBlePeripheral &peripheral = *fixture.peripheral;
        const QString phone = QLatin1String(FakeBlePeripheral::kPhone);

        // A link that goes down mid-file.
        peripheral.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("cut.bin"), 100)), transferId, phone);
        peripheral.write(buildPacket(PacketType::Data, QByteArray(40, 'a'), 0), transferId, phone);
        // The link must not drop before these bytes are counted, or the size below would not be
        // 40.
        QVERIFY(waitFor([&] { return app.incoming().receivedBytes() == 40; }));
        peripheral.dropLink(phone);
        QVERIFY(waitFor([&] { return heard.events.size() == 1; }));
        QCOMPARE(heard.events[0].fileName, QStringLiteral("cut.bin"));
        // The header announced 100 bytes, but the event gives the 40 that arrived.
        QCOMPARE(heard.events[0].size, 40);
        QCOMPARE(heard.events[0].result, TransferResult::Failed);
        QCOMPARE(heard.events[0].failure->cause, FailureCause::LinkLost);
        QVERIFY(heard.events[0].savedPath.isEmpty());
        // The page says why, in the interface language.
        QCOMPARE(std::get<TransferEvent>(*app.endingLine().ending()), heard.events[0]);

        // Receiving stopped under a file: cut off.
        peripheral.write(buildPacket(PacketType::Header, headerRecord(QStringLiteral("stopped.bin"), 100)), transferId, phone);
        // Waits until the header has been taken in, so that the stop meets a file under way and
        // not an idle receiver.
        QVERIFY(waitFor([&] { return app.incoming().fileName() == QStringLiteral("stopped.bin"); }));
        QVERIFY(finishes(app.receiving().stop()));
        QVERIFY(waitFor([&] { return heard.events.size() == 2; }));
        QCOMPARE(heard.events[1].fileName, QStringLiteral("stopped.bin"));
        QCOMPARE(heard.events[1].result, TransferResult::Cancelled);
        // The signals came oldest first and the history is newest first, hence the swapped order.
        QCOMPARE(app.history().entries(), (QList<TransferEvent>{heard.events[1], heard.events[0]}));
    }

    void aSendRecordsEachFileAndItsRun()
    {
        AppFixture fixture;
        Application &app = receivingApp(fixture);
        putInFolder(app, {{QStringLiteral("a.txt"), QByteArray("abc")}, {QStringLiteral("b.txt"), QByteArray(300, 'b')}});
        Heard heard(app);
        QVERIFY(finishes(app.sender().send(kPixel), 15000));

        QCOMPARE(heard.events.size(), 2);
        // The order of sending is that of the names, and each file gets its own event.
        QCOMPARE(fileNames(heard.events), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        for (const TransferEvent &event : heard.events) {
            QCOMPARE(event.direction, TransferDirection::Sent);
            QCOMPARE(event.mode, TransferMode::Standard);
            QCOMPARE(event.result, TransferResult::Done);
            QCOMPARE(event.peer, (TransferPeer{QStringLiteral("Pixel"), kPixel.peerId}));
        }
        QCOMPARE(heard.events[1].size, 300);
        QCOMPARE(heard.runs.size(), 1);
        QCOMPARE(heard.runs[0].result, TransferResult::Done);
        QCOMPARE(heard.runs[0].fileCount, 2);
        QCOMPARE(heard.runs[0].sentCount, 2);
        // After a send the line shows the run as a whole, not its last file.
        QCOMPARE(std::get<SendRunEnding>(*app.endingLine().ending()), heard.runs[0]);
        QCOMPARE(app.history().entries().size(), 2);
    }

    // The number in front of each name fixes the sending order. The second file is 1280 bytes long
    // so that it needs several packets and the cancel can land in its middle.
    void aCancelledSendRecordsTheFileInFlightOnly()
    {
        AppFixture fixture;
        Application &app = receivingApp(fixture);
        putInFolder(app, {{QStringLiteral("1-first.txt"), QByteArray("abc")},
                          {QStringLiteral("2-big.bin"), QByteArray(128 * 10, 'x')},
                          {QStringLiteral("3-never.txt"), QByteArray("z")}});
        Heard heard(app);
        // "2 of 3" while the second file goes out; the cancel comes in its third packet.
        QList<std::pair<QString, int>> positions;
        // Called for each write of the fake central, so positions holds one entry per packet. The
        // first file takes three packets, which makes the sixth entry the third packet of the
        // second file.
        fixture.central->onWrite = [&](const QByteArray &) {
            const SendJob *job = app.sender().job();
            positions.append({job->currentFileName(), job->currentFileIndex()});
            if (positions.size() == 6)
                app.sender().cancel();
        };
        QVERIFY(finishes(app.sender().send(kPixel), 15000));

        QCOMPARE(positions.first(), (std::pair<QString, int>{QStringLiteral("1-first.txt"), 0}));
        // The index counts from zero, so 1 stands for "2 of 3". That it is the last entry also
        // shows that no packet of the third file went out.
        QCOMPARE(positions.last(), (std::pair<QString, int>{QStringLiteral("2-big.bin"), 1}));
        // Two events for three files: a file that was never begun is not recorded, though the
        // run's fileCount still includes it.
        QCOMPARE(heard.events.size(), 2);
        QCOMPARE(heard.events[0].result, TransferResult::Done);
        QCOMPARE(heard.events[1].fileName, QStringLiteral("2-big.bin"));
        QCOMPARE(heard.events[1].result, TransferResult::Cancelled);
        QCOMPARE(heard.runs.size(), 1);
        QCOMPARE(heard.runs[0].result, TransferResult::Cancelled);
        // Only the first file counts as sent; the cancelled one does not.
        QCOMPARE(heard.runs[0].sentCount, 1);
        QCOMPARE(heard.runs[0].fileCount, 3);
    }

    void aFailedSendRecordsWhy()
    {
        AppFixture fixture;
        Application &app = receivingApp(fixture);
        putInFolder(app, {{QStringLiteral("a.txt"), QByteArray("abc")}});
        // Set before the send, so the connection fails while services are looked up and no file
        // goes out. The file still gets its event, with the injected text in the failure's detail.
        fixture.central->failNext = QStringLiteral("discoverServices");
        Heard heard(app);
        QVERIFY(finishes(app.sender().send(kPixel), 15000));
        QCOMPARE(heard.events.size(), 1);
        QCOMPARE(heard.events[0].result, TransferResult::Failed);
        QCOMPARE(heard.events[0].failure->cause, FailureCause::SendFailed);
        QVERIFY(heard.events[0].failure->detail.contains(QStringLiteral("Injected failure of discoverServices")));
        QCOMPARE(heard.runs[0].result, TransferResult::Failed);
        QCOMPARE(heard.runs[0].sentCount, 0);
    }

    void theEndingLinePasses()
    {
        TransferEndingLine line;
        SendRunEnding ending;
        line.showSendRun(ending);
        QVERIFY(line.ending().has_value());
        // A saved file leaves the line as it is: it has the recent list.
        line.showReceived(receivedEvent(1));
        QCOMPARE(std::get<SendRunEnding>(*line.ending()), ending);
        // The line clears itself after a while. The ten seconds are only an upper limit, and the
        // check goes on as soon as the ending is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!line.ending().has_value(), 10000);
    }
};

QTEST_MAIN(TransferHistoryTest)
#include "test_transfer_history.moc"
