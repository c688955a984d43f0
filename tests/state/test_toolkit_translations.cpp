/*
 * Checks that switching the interface language brings Qt's own strings along. ToolkitTranslations
 * installs a catalog when a language is applied, and folderDialogCancel reads one sample string
 * back through QCoreApplication, so the tests can see both which file is in use and what a user
 * would read. An installed catalog acts on the whole process, so one left behind would change what
 * the next test reads.
 */
#include "desktop/toolkit_translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// A text of Qt's folder dialog, as Qt shows it now.
QString folderDialogCancel()
{
    // Looked up anew on each call; when no installed catalog has the text, translate returns the
    // source text "Cancel" itself.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

// Qt's own texts follow the interface language through Qt's catalogs.
class ToolkitTranslationsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("catalog");
        QTest::newRow("Korean") << "ko" << "qtbase_ko.qm";
        QTest::newRow("Japanese") << "ja" << "qtbase_ja.qm";
        // Language code and catalog name differ here: "zh" alone has to lead to the zh_CN file.
        QTest::newRow("Chinese, Simplified") << "zh" << "qtbase_zh_CN.qm";
    }

    void followsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, catalog);
        ToolkitTranslations translations;
        translations.apply(QStringLiteral("en"));
        QCOMPARE(translations.installedFile(), std::nullopt);
        QCOMPARE(folderDialogCancel(), QStringLiteral("Cancel"));

        translations.apply(language);
        QVERIFY(translations.installedFile());
        // The slash in front makes the whole file name count, not just its ending.
        QVERIFY2(translations.installedFile()->endsWith(u'/' + catalog), qPrintable(*translations.installedFile()));
        QVERIFY(folderDialogCancel() != QStringLiteral("Cancel"));

        // Back to English: Qt's own texts again, nothing left installed.
        translations.apply(QStringLiteral("en"));
        QCOMPARE(translations.installedFile(), std::nullopt);
        QCOMPARE(folderDialogCancel(), QStringLiteral("Cancel"));
    }

    void aMissingCatalogLeavesQtsEnglish()
    {
        QTemporaryDir empty;
        ToolkitTranslations translations(empty.path());
        translations.apply(QStringLiteral("ja"));
        QCOMPARE(translations.installedFile(), std::nullopt);
        QCOMPARE(folderDialogCancel(), QStringLiteral("Cancel"));

        // Another language's catalog in the folder is not taken instead.
        QVERIFY(QFile::copy(ToolkitTranslations::defaultFolder() + QStringLiteral("/qtbase_ko.qm"), empty.filePath(QStringLiteral("qtbase_ko.qm"))));
        translations.apply(QStringLiteral("zh"));
        QCOMPARE(translations.installedFile(), std::nullopt);
        translations.apply(QStringLiteral("ko"));
        QCOMPARE(translations.installedFile(), std::optional<QString>(empty.filePath(QStringLiteral("qtbase_ko.qm"))));
    }

    void destroyedItTakesItsCatalogAlong()
    {
        {
            // The inner scope destroys the object before the text is read again.
            ToolkitTranslations translations;
            translations.apply(QStringLiteral("ja"));
            QVERIFY(folderDialogCancel() != QStringLiteral("Cancel"));
        }
        QCOMPARE(folderDialogCancel(), QStringLiteral("Cancel"));
    }
};

QTEST_GUILESS_MAIN(ToolkitTranslationsTest)
#include "test_toolkit_translations.moc"
