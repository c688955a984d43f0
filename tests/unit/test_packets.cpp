/*
 * Fixes the byte layout of transfer packets and of the JSON record in the header packet. The
 * writing side is checked by building a whole file's sequence and comparing raw bytes, the reading
 * side by splitting hand-made writes and parsing records. A packet is one type byte, a four-byte
 * big-endian sequence number and the payload, so the sizes here all carry 5 bytes of overhead.
 */
#include "transfer/packets.h"
#include "platform/errors.h"

#include <QTest>

using namespace corvane;

class PacketsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeHundredBytesInPacketsOf128()
    {
        const QByteArray file(300, 'x');
        QList<QByteArray> packets{buildPacket(PacketType::Header, headerRecord(QStringLiteral("f.bin"), file.size()))};
        quint32 sequence = 0;
        // Only data packets are counted, starting at 0; the header and end packets carry the
        // default number 0.
        for (const QByteArray &slice : slicesOf(file, 128))
            packets << buildPacket(PacketType::Data, slice, sequence++);
        packets << buildPacket(PacketType::End, {});

        // One header, three data packets of 128, 128 and 44 bytes, and one end packet.
        QCOMPARE(packets.size(), 5);
        QCOMPARE(packets[0].mid(0, 5), QByteArray::fromHex("0100000000"));
        QCOMPARE(packets[1].size(), 5 + 128);
        QCOMPARE(packets[2].size(), 5 + 128);
        QCOMPARE(packets[3].size(), 5 + 44);
        QCOMPARE(packets[1].mid(0, 5), QByteArray::fromHex("0200000000"));
        QCOMPARE(packets[2].mid(0, 5), QByteArray::fromHex("0200000001"));
        QCOMPARE(packets[3].mid(0, 5), QByteArray::fromHex("0200000002"));
        QCOMPARE(packets[4], QByteArray::fromHex("0300000000"));
    }

    void emptyFileHasNoDataPackets()
    {
        // Without slices the sending loop has nothing to wrap, so an empty file is just header and
        // end.
        QVERIFY(slicesOf(QByteArray(), 128).isEmpty());
        QCOMPARE(headerRecord(QStringLiteral("empty.txt"), 0), QByteArray("{\"name\":\"empty.txt\",\"size\":0}"));
    }

    void headerRecordForm()
    {
        const QByteArray packet = buildPacket(PacketType::Header, headerRecord(QStringLiteral("a.txt"), 3));
        // 5 bytes in front and 25 bytes of JSON.
        QCOMPARE(packet.size(), 30);
        QCOMPARE(packet.mid(5), QByteArray("{\"name\":\"a.txt\",\"size\":3}"));
        // Non-ASCII as UTF-8, only what JSON needs escaped.
        QCOMPARE(headerRecord(QStringLiteral("사진 \"1\".jpg"), 10), QByteArray("{\"name\":\"사진 \\\"1\\\".jpg\",\"size\":10}"));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("write");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("payload");
        // A write too short to hold a sequence number is still accepted for its type.
        QTest::newRow("one byte holding 3") << QByteArray::fromHex("03") << 3 << QByteArray();
        QTest::newRow("five bytes") << QByteArray::fromHex("0200000007") << 2 << QByteArray();
        // Splitting doesn't judge the sequence number; it is skipped and the payload `AB` comes
        // through.
        QTest::newRow("wrong sequence read all the same") << QByteArray::fromHex("02ffffffff4142") << 2 << QByteArray("AB");
        // Unknown types are passed on as they are, so the caller has to decide about them.
        QTest::newRow("unknown type") << QByteArray::fromHex("0900000000aa") << 9 << QByteArray::fromHex("aa");
    }

    void reading()
    {
        QFETCH(QByteArray, write);
        QFETCH(int, type);
        QFETCH(QByteArray, payload);
        const std::optional<Packet> packet = splitPacket(write);
        QVERIFY(packet);
        QCOMPARE(int(packet->type), type);
        QCOMPARE(packet->payload, payload);
        // Without even a type byte there is no packet.
        QVERIFY(!splitPacket(QByteArray()));
    }

    void packetSize_data()
    {
        QTest::addColumn<std::optional<int>>("maximumWriteLength");
        QTest::addColumn<int>("expected");
        QTest::newRow("512") << std::optional<int>(512) << 128;
        QTest::newRow("133") << std::optional<int>(133) << 128;
        // 100 less the 5 bytes in front.
        QTest::newRow("100") << std::optional<int>(100) << 95;
        QTest::newRow("60") << std::optional<int>(60) << 55;
        QTest::newRow("25") << std::optional<int>(25) << 20;
        // 23 - 5 would be 18, but the payload never goes below 20.
        QTest::newRow("23") << std::optional<int>(23) << 20;
        // Without a known limit the full 128 is used.
        QTest::newRow("query failed") << std::optional<int>() << 128;
    }

    void packetSize()
    {
        QFETCH(std::optional<int>, maximumWriteLength);
        QFETCH(int, expected);
        QCOMPARE(packetSizeFor(maximumWriteLength), expected);
    }

    void headerParsing()
    {
        const HeaderRecord full = parseHeaderRecord("{\"name\":\"photo.jpg\",\"size\":300,\"extra\":[1]}");
        QCOMPARE(full.name, std::optional<QString>(QStringLiteral("photo.jpg")));
        QCOMPARE(full.size, std::optional<qint64>(300));
        // A null name counts as absent, and so does a size that isn't there; neither is an error.
        const HeaderRecord bare = parseHeaderRecord("{\"name\":null}");
        QVERIFY(!bare.name && !bare.size);
        // 5 GiB doesn't fit in 32 bits.
        QCOMPARE(parseHeaderRecord(QByteArray("{\"name\":\"한글.txt\",\"size\":5368709120}")).size, std::optional<qint64>(5368709120));
    }

    void unreadableHeaders_data()
    {
        QTest::addColumn<QByteArray>("payload");
        // The byte 0xFF can't occur in UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("{\"name\":\"a\xff\",\"size\":1}");
        QTest::newRow("not JSON") << QByteArray("name=a");
        QTest::newRow("an array") << QByteArray("[1,2]");
        // A value of the wrong type is refused, unlike null or a missing key.
        QTest::newRow("name a number") << QByteArray("{\"name\":5}");
        QTest::newRow("size a fraction") << QByteArray("{\"name\":\"a\",\"size\":1.5}");
        QTest::newRow("size a text") << QByteArray("{\"name\":\"a\",\"size\":\"3\"}");
        QTest::newRow("empty") << QByteArray();
    }

    void unreadableHeaders()
    {
        QFETCH(QByteArray, payload);
        QVERIFY_THROWS_EXCEPTION(StateError, parseHeaderRecord(payload));
    }
};

QTEST_GUILESS_MAIN(PacketsTest)
#include "test_packets.moc"
