#include "desktop/toolkit_translations.h"

#include "desktop/desktop_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace corvane {

namespace {

// Qt's catalog suffix for an interface language; none for English, Qt's own.
std::optional<QString> catalogLocale(const QString &languageCode)
{
    if (languageCode == QLatin1String("ko"))
        return QStringLiteral("ko");
    if (languageCode == QLatin1String("ja"))
        return QStringLiteral("ja");
    if (languageCode == QLatin1String("zh"))
        return QStringLiteral("zh_CN"); // the interface's Chinese is Simplified
    return std::nullopt;
}

} // namespace

ToolkitTranslations::ToolkitTranslations(QString folder)
    : m_folder(std::move(folder))
{
}

ToolkitTranslations::~ToolkitTranslations()
{
    // Owned by the application root, which may go with the application itself.
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator.get());
}

QString ToolkitTranslations::defaultFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void ToolkitTranslations::apply(const QString &languageCode)
{
    if (m_languageCode == languageCode)
        return;
    m_languageCode = languageCode;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    const std::optional<QString> locale = catalogLocale(languageCode);
    if (!locale)
        return;
    const QString file = QDir(m_folder).filePath(QStringLiteral("qtbase_") + *locale + QStringLiteral(".qm"));
    auto translator = std::make_unique<QTranslator>();
    // Loaded by its exact name: QTranslator's own search would fall back to
    // another catalog of the folder.
    if (!QFileInfo::exists(file) || !translator->load(file)) {
        qCInfo(lcDesktop) << "no Qt translation for" << languageCode << "at" << file << "- Qt's own texts stay English";
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
}

std::optional<QString> ToolkitTranslations::installedFile() const
{
    if (!m_translator)
        return std::nullopt;
    return m_translator->filePath();
}

} // namespace corvane
