#include "platform/gatt_write_queue.h"

#include <QTest>

using namespace corvane;

namespace {

GattRequest write(quint64 id, const QString &peerId)
{
    return GattRequest{id, peerId, QUuid(), 0, QByteArray(1, 'x')};
}

// What one write of `write()` costs.
const qint64 kOne = GattWriteQueue::cost(write(0, QString()));

// Everything handed over until nothing waits, each write answered at once: a
// write as its id, a dropped link as minus its central's letter.
QList<qint64> drain(GattWriteQueue &queue)
{
    QList<qint64> handed;
    while (const std::optional<GattWriteQueue::Event> event = queue.takeNext()) {
        if (const auto *drop = std::get_if<GattWriteQueue::LinkDrop>(&*event)) {
            handed.append(-drop->peerId.front().unicode());
            continue;
        }
        const quint64 id = std::get<GattRequest>(*event).id;
        handed.append(static_cast<qint64>(id));
        if (!queue.finish(id))
            break;
    }
    return handed;
}

} // namespace

class GattWriteQueueTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each central's writes in their order with the end of its link behind
    // them, one at a time, the centrals taking turns.
    void handsOverOneAtATimeWithTheCentralsTakingTurns()
    {
        GattWriteQueue queue;
        for (quint64 id = 1; id <= 3; ++id)
            QVERIFY(queue.push(write(id, QStringLiteral("a"))).queued);
        queue.dropLink(QStringLiteral("a"));
        QVERIFY(queue.push(write(4, QStringLiteral("b"))).queued);
        QVERIFY(queue.push(write(5, QStringLiteral("b"))).queued);
        QCOMPARE(queue.bytesHeld(), 5 * kOne);

        const std::optional<GattWriteQueue::Event> first = queue.takeNext();
        QVERIFY(first && std::get<GattRequest>(*first).id == 1);
        QVERIFY(!queue.takeNext()); // 1 is still in flight
        QVERIFY(!queue.finish(4));
        QVERIFY(queue.finish(1));
        QCOMPARE(drain(queue), (QList<qint64>{4, 2, 5, 3, -'a'}));
        QCOMPARE(queue.bytesHeld(), 0);
    }

    // A central past its bound loses what it has waiting and is refused until
    // its link drops; the others go on.
    void aCentralPastItsBoundIsCutOffUntilItsLinkDrops()
    {
        GattWriteQueue queue({3 * kOne, 100 * kOne});
        for (quint64 id = 1; id <= 3; ++id)
            QVERIFY(queue.push(write(id, QStringLiteral("a"))).queued);
        QVERIFY(queue.push(write(10, QStringLiteral("b"))).queued);
        const std::optional<GattWriteQueue::Event> inFlight = queue.takeNext();
        QVERIFY(inFlight && std::get<GattRequest>(*inFlight).id == 1);

        const GattWriteQueue::Admission past = queue.push(write(4, QStringLiteral("a")));
        QVERIFY(!past.queued);
        QCOMPARE(past.cutOff, QStringList{QStringLiteral("a")});
        QCOMPARE(past.dropped, (std::vector<quint64>{2, 3}));
        QCOMPARE(queue.bytesHeld(QStringLiteral("a")), kOne); // the write in flight
        QVERIFY(queue.push(write(11, QStringLiteral("b"))).queued);

        // Refused from now on, even with room again, and reported only once.
        QVERIFY(queue.finish(1));
        const GattWriteQueue::Admission later = queue.push(write(5, QStringLiteral("a")));
        QVERIFY(!later.queued);
        QVERIFY(later.cutOff.isEmpty() && later.dropped.empty());
        QCOMPARE(drain(queue), (QList<qint64>{10, 11}));

        queue.dropLink(QStringLiteral("a"));
        QVERIFY(queue.push(write(6, QStringLiteral("a"))).queued);
        QCOMPARE(drain(queue), (QList<qint64>{-'a', 6}));
        QCOMPARE(queue.bytesHeld(), 0);
    }

    // Past the total, the central holding the most is cut off, whoever wrote.
    void pastTheTotalTheLargestHolderIsCutOff_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QList<qint64>>("handedAfter");
        QTest::newRow("a central new to the queue") << "c" << true << QList<qint64>{4, 9, 5};
        QTest::newRow("a smaller holder") << "b" << true << QList<qint64>{4, 5, 9};
        QTest::newRow("the largest holder itself") << "a" << false << QList<qint64>{4, 5};
    }

    void pastTheTotalTheLargestHolderIsCutOff()
    {
        QFETCH(QString, writer);
        QFETCH(bool, queued);
        QFETCH(QList<qint64>, handedAfter);
        GattWriteQueue queue({4 * kOne, 5 * kOne});
        for (quint64 id = 1; id <= 3; ++id)
            QVERIFY(queue.push(write(id, QStringLiteral("a"))).queued);
        for (quint64 id = 4; id <= 5; ++id)
            QVERIFY(queue.push(write(id, QStringLiteral("b"))).queued);

        const GattWriteQueue::Admission admission = queue.push(write(9, writer));
        QCOMPARE(admission.queued, queued);
        QCOMPARE(admission.cutOff, QStringList{QStringLiteral("a")});
        QCOMPARE(admission.dropped, (std::vector<quint64>{1, 2, 3}));
        QCOMPARE(queue.bytesHeld(), queued ? 3 * kOne : 2 * kOne);
        QCOMPARE(drain(queue), handedAfter);
    }
};

QTEST_APPLESS_MAIN(GattWriteQueueTest)
#include "test_gatt_write_queue.moc"
