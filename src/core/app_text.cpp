/*
 * Finds a text by language and key with a linear scan of the language's table, then fills in its
 * placeholders.
 */
#include "core/app_text.h"

namespace corvane {

namespace {

std::optional<QString> lookup(std::u16string_view languageCode, const QString &key)
{
    const std::u16string_view wanted(reinterpret_cast<const char16_t *>(key.utf16()), key.size());
    for (const TextEntry &entry : textTable(languageCode)) {
        if (entry.key == wanted)
            return QString::fromUtf16(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    }
    return std::nullopt;
}

} // namespace

AppText::AppText(Language language)
    : m_language(language)
{
}

QString AppText::operator()(const QString &key, const TextArgs &args) const
{
    const QString languageCode = corvane::languageCode(m_language);
    const std::u16string_view code(reinterpret_cast<const char16_t *>(languageCode.utf16()), languageCode.size());
    // A missing key comes back as its own name, so a gap in the tables shows up on screen.
    QString text = lookup(code, key).value_or(lookup(u"ko", key).value_or(key));
    // Replaces each occurrence of {name}; a value that itself contains a later placeholder has
    // that filled in too.
    for (const auto &[name, value] : args)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

} // namespace corvane
