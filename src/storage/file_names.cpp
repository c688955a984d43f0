#include "storage/file_names.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvane {

namespace {

// A file name takes at most 255 bytes, and the collision prefix (13 digits of
// milliseconds until the year 2286, and "-") must still fit in front of it.
constexpr qsizetype kMaximumNameBytes = 255 - 14;

// Characters that hide or reorder text: NUL cuts the name short in the OS,
// the other controls and the bidirectional overrides and isolates make a
// name read differently on screen than it is on disk.
bool isUnsafeCharacter(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

qsizetype utf8Length(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The longest start of text that takes at most maxBytes in UTF-8, ending at a
// character boundary.
QString leftUtf8(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = end + 1 < text.size() && text[end].isHighSurrogate() && text[end + 1].isLowSurrogate();
        // A lone surrogate is written as U+FFFD, three bytes.
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
        bytes += utf8Length(codePoint);
        if (bytes > maxBytes)
            break;
        end += pair ? 2 : 1;
    }
    return text.left(end).toString();
}

// name cut to kMaximumNameBytes, keeping its extension when there is room for it.
QString shortened(const QString &name)
{
    if (name.toUtf8().size() <= kMaximumNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QStringView extension = QStringView(name).mid(dot);
        const QString stem = leftUtf8(QStringView(name).left(dot), kMaximumNameBytes - extension.toUtf8().size());
        if (!stem.isEmpty())
            return stem + extension.toString();
    }
    return leftUtf8(name, kMaximumNameBytes);
}

} // namespace

QString sanitizeFileName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    // \s with UseUnicodePropertiesOption matches every Unicode white space, not only ASCII.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = name;
    cleaned.replace(forbidden, QStringLiteral("_"));
    // White space first: a tab or a line break is white space, not "_".
    cleaned.replace(whiteSpace, QStringLiteral(" "));
    for (QChar &c : cleaned) {
        if (isUnsafeCharacter(c.unicode()))
            c = QLatin1Char('_');
    }
    cleaned = cleaned.trimmed();
    // "." and ".." name the folder itself and its parent.
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QString::fromLatin1(kFallbackFileName);
    // Before the cut, which keeps the start: the mended name still fits.
    if (isOwnTemporaryFileName(cleaned))
        cleaned.prepend(QLatin1Char('_'));
    // A cut can end at a space; trimmed again, the name stays the same when cleaned twice.
    return shortened(cleaned).trimmed();
}

QString collisionName(qint64 millisecondsSinceEpoch, const QString &cleanedName)
{
    return QString::number(millisecondsSinceEpoch) + QLatin1Char('-') + cleanedName;
}

QString fileNameFromPath(const QString &path)
{
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString last = normalized.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? QString::fromLatin1(kFallbackFileName) : last;
}

bool isOwnTemporaryFileName(const QString &name)
{
    return std::any_of(kReservedFileNamePrefixes.begin(), kReservedFileNamePrefixes.end(),
                       [&](const char *prefix) { return name.startsWith(QLatin1String(prefix)); });
}

} // namespace corvane
