#pragma once

#include "core/language.h"

#include <QList>
#include <QPair>
#include <QString>

#include <span>
#include <string_view>

namespace corvane {

struct TextEntry
{
    std::u16string_view key;
    std::u16string_view text;
};

// The entries of one language, or an empty span for a language not in the table.
const std::span<const TextEntry> textTable(std::u16string_view languageCode);

// The language's own name, as the language menu lists it.
QString nativeLanguageName(Language language);

// Placeholder name → replacement, applied in this order.
using TextArgs = QList<QPair<QString, QString>>;

// The text of a key in one language, falling back to Korean and then to the key.
class AppText
{
public:
    explicit AppText(Language language);

    Language language() const { return m_language; }
    QString operator()(const QString &key, const TextArgs &args = {}) const;

private:
    Language m_language;
};

} // namespace corvane
