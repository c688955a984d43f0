/*
 * Reduces names and paths to plain file names, with kFallbackFileName when nothing is left, and
 * recognises the program's own temporary files by their prefixes.
 */
#include "pages/receiver_home_page/folder/file_names.h"

#include <QRegularExpression>

namespace corvane {

QString sanitizeFileName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    // \s with UseUnicodePropertiesOption matches every Unicode white space, not only ASCII.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = name;
    cleaned.replace(forbidden, QStringLiteral("_"));
    cleaned.replace(whiteSpace, QStringLiteral(" "));
    // Trimming comes after the replacements, so a name of blanks only is empty here and gets the
    // fallback; " a/b  c.txt" ends as "a_b c.txt".
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QString::fromLatin1(kFallbackFileName) : cleaned;
}

QString collisionName(qint64 millisecondsSinceEpoch, const QString &cleanedName)
{
    return QString::number(millisecondsSinceEpoch) + QLatin1Char('-') + cleanedName;
}

QString fileNameFromPath(const QString &path)
{
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path that ends in a separator, such as "docs/", has an empty last section and gets the
    // fallback.
    const QString last = normalized.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? QString::fromLatin1(kFallbackFileName) : last;
}

bool isOwnTemporaryFileName(const QString &name)
{
    return name.startsWith(QLatin1String(kWriteTestFilePrefix)) || name.startsWith(QLatin1String(kPartialFilePrefix));
}

} // namespace corvane
