#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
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

// Placeholder name → replacement, applied in this order.
using TextArgs = QList<QPair<QString, QString>>;

// The text of a key in one language, falling back to Korean and then to the key.
class AppText
{
public:
    explicit AppText(QString languageCode);

    const QString &languageCode() const { return m_languageCode; }
    QString operator()(const QString &key, const TextArgs &args = {}) const;

private:
    QString m_languageCode;
};

struct LanguageOption
{
    QString code;
    QString label; // the language's own name, shown in the menu
    QString shortLabel; // shown on the menu button
};

// The four interface languages, in menu order.
const QList<LanguageOption> &languageOptions();

// The option of code, or the Korean option when code is none of the four.
const LanguageOption &languageOption(const QString &code);

// One of "ko", "en", "ja", "zh": code itself when it is exactly one of them, else "ko".
QString normalizeLanguageCode(const std::optional<QString> &code);

} // namespace corvane
