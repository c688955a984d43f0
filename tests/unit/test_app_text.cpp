/*
 * Checks how interface texts are found by language and key, how placeholders are filled, and how a
 * language code becomes a language. Nearly every check goes through languageFromCode(), so its
 * fallback to Korean reaches the lookups too. The functions ending in _data supply rows, and Qt
 * Test runs the function of the same name once for each row.
 */
#include "core/app_text.h"

#include <QTest>

using namespace corvane;

class AppTextTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookups_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // A plain literal streamed into a QString column is stored as a QString, so it matches the
        // column's type.
        QTest::newRow("ko subtitle") << "ko" << "subtitle" << QStringLiteral("PC와 휴대폰 파일 보내기");
        QTest::newRow("en subtitle") << "en" << "subtitle" << QStringLiteral("Send files between this PC and phone");
        QTest::newRow("ja send tab") << "ja" << "sendTab" << QStringLiteral("PC -> スマホ");
        QTest::newRow("zh subtitle") << "zh" << "subtitle" << QStringLiteral("在电脑和手机之间发送文件");
        // U+2011 is the non-breaking hyphen; the escape keeps it apart from the ordinary hyphen in
        // the next row, which looks much the same in an editor.
        QTest::newRow("ko refreshWifi keeps U+2011") << "ko" << "refreshWifi" << QStringLiteral("Wi\u2011Fi 새로고침");
        QTest::newRow("en refreshWifi plain hyphen") << "en" << "refreshWifi" << QStringLiteral("Refresh Wi-Fi");
        // "fr" becomes Korean before the lookup starts, so logTab gives the Korean text.
        QTest::newRow("unknown language falls back to Korean") << "fr" << "logTab" << QStringLiteral("작업로그");
        QTest::newRow("unknown key is the key") << "en" << "noSuchKey" << QStringLiteral("noSuchKey");
        QTest::newRow("unknown key in Chinese") << "zh" << "alsoMissing" << QStringLiteral("alsoMissing");
    }

    void lookups()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // An unknown key comes back as the text itself, so a lookup has no separate failure
        // result.
        QCOMPARE(AppText(languageFromCode(language))(key), expected);
    }

    void placeholders()
    {
        // The argument is named without braces: "count" with "3" turns {count} into 3.
        const TextArgs three{{QStringLiteral("count"), QStringLiteral("3")}};
        QCOMPARE(AppText(languageFromCode(QStringLiteral("ko")))(QStringLiteral("selectedFiles"), three), QStringLiteral("보낼 파일 3개 선택됨"));
        QCOMPARE(AppText(languageFromCode(QStringLiteral("en")))(QStringLiteral("selectedFiles"), three), QStringLiteral("3 files selected to send"));
        QCOMPARE(AppText(languageFromCode(QStringLiteral("en")))(QStringLiteral("selectedFiles")), QStringLiteral("{count} files selected to send"));
        // A placeholder without an argument stays as it is.
        QCOMPARE(AppText(languageFromCode(QStringLiteral("en")))(QStringLiteral("selectedFiles"), {{QStringLiteral("other"), QStringLiteral("x")}}),
                 QStringLiteral("{count} files selected to send"));
    }

    void everyLanguageHasTheSameKeysInOrder()
    {
        const auto korean = textTable(u"ko");
        for (const auto language : {u"en", u"ja", u"zh"}) {
            const auto table = textTable(language);
            // Sizes come first: a failed QCOMPARE leaves the function, so korean[i] below stays in
            // range.
            QCOMPARE(table.size(), korean.size());
            for (std::size_t i = 0; i < table.size(); ++i) {
                // Comparing by index makes the order count, so a new key must go at the same
                // position in each table.
                QVERIFY(table[i].key == korean[i].key);
                QVERIFY(!table[i].text.empty());
            }
        }
    }

    void normalization_data()
    {
        // The optional keeps an absent code apart from an empty one; both end as Korean.
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ko") << std::optional<QString>(QStringLiteral("ko")) << "ko";
        QTest::newRow("en") << std::optional<QString>(QStringLiteral("en")) << "en";
        QTest::newRow("ja") << std::optional<QString>(QStringLiteral("ja")) << "ja";
        QTest::newRow("zh") << std::optional<QString>(QStringLiteral("zh")) << "zh";
        // Codes match exactly: neither case nor a region suffix is dropped, so "EN" and "en-US"
        // give "ko", not "en".
        QTest::newRow("capitals") << std::optional<QString>(QStringLiteral("EN")) << "ko";
        QTest::newRow("region suffix") << std::optional<QString>(QStringLiteral("en-US")) << "ko";
        QTest::newRow("other language") << std::optional<QString>(QStringLiteral("fr")) << "ko";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "ko";
        QTest::newRow("absent") << std::optional<QString>() << "ko";
    }

    void normalization()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, expected);
        // Goes from code to language and back, so "fr" comes out as "ko".
        QCOMPARE(languageCode(languageFromCode(code)), expected);
    }

    void languageOptionsInMenuOrder()
    {
        QStringList shortLabels;
        for (const LanguageOption &option : languageOptions())
            shortLabels << option.shortLabel;
        QCOMPARE(shortLabels, (QStringList{"KO", "EN", "JA", "ZH"}));
        // "xx" falls back to Korean first, and the option is then looked up for that language.
        QCOMPARE(languageOption(languageFromCode(QStringLiteral("xx"))).language, Language::Korean);
    }
};


QTEST_GUILESS_MAIN(AppTextTest)
#include "test_app_text.moc"
