/*
 * Checks how long texts are shortened to a pixel width: each kind of elision must keep the part
 * that matters, show an ellipsis and stay within the width. Widths are measured with the
 * application's font rather than written as pixels, so the tests hold whatever font is present.
 */
#include "ui/elision.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

using namespace corvane;

Q_DECLARE_METATYPE(corvane::Elision)

class ElisionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsWhatMatters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Elision>("elision");
        QTest::addColumn<QString>("kept"); // must end the elided text
        QTest::newRow("path") << "/home/someone/Documents/Projects/2026/Corvane" << Elision::Path << "/Corvane";
        QTest::newRow("path ending in a slash") << "/home/someone/Documents/Projects/2026/Corvane/" << Elision::Path << "/Corvane/";
        // The extension stays along with the last four characters of the name before it; without
        // an extension the last four characters of the text stay.
        QTest::newRow("file name") << "holiday photos from the summer trip IMG_0041.jpeg" << Elision::FileName << "0041.jpeg";
        QTest::newRow("no extension") << "a very long name without any extension at all" << Elision::FileName << " all";
        QTest::newRow("end") << "a very long sentence that is cut at its end" << Elision::End << "…";
    }

    void keepsWhatMatters()
    {
        QFETCH(QString, text);
        QFETCH(Elision, elision);
        QFETCH(QString, kept);
        const QFontMetrics metrics(QGuiApplication::font());
        // Half the full width: too little for the text, yet enough for the tail that must survive.
        const int width = metrics.horizontalAdvance(text) / 2;
        const QString elided = elide(text, elision, metrics, width);
        QVERIFY2(elided.endsWith(kept), qPrintable(elided));
        QVERIFY(elided.contains(QStringLiteral("…")));
        QVERIFY(metrics.horizontalAdvance(elided) <= width);
        // A text that fits stays as it is.
        QCOMPARE(elide(text, elision, metrics, metrics.horizontalAdvance(text)), text);
    }

    // Here the last folder name alone is wider than the space. The width limit wins over keeping
    // the tail, so nothing is asked of the ending.
    void tooNarrowForTheTailCutsInTheMiddle()
    {
        const QFontMetrics metrics(QGuiApplication::font());
        const QString text = QStringLiteral("/srv/a-very-long-last-folder-name");
        const int width = metrics.horizontalAdvance(QStringLiteral("/a-very-long"));
        const QString elided = elide(text, Elision::Path, metrics, width);
        QVERIFY(elided.contains(QStringLiteral("…")));
        QVERIFY(metrics.horizontalAdvance(elided) <= width);
    }
};

// Font metrics need a GUI application, so the guiless main would not do here.
QTEST_MAIN(ElisionTest)
#include "test_elision.moc"
