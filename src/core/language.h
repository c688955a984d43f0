#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvane {

// The four interface languages. Korean is the default.
enum class Language { Korean, English, Japanese, Chinese };

// "ko", "en", "ja" or "zh": the stored form and the key of the text table.
QString languageCode(Language language);

// The language whose code is exactly code; Korean for anything else.
Language languageFromCode(const std::optional<QString> &code);

struct LanguageOption
{
    Language language;
    QString label; // the language's own name, shown in the menu
    QString shortLabel; // shown on the menu button
};

// The four interface languages, in menu order.
const QList<LanguageOption> &languageOptions();

const LanguageOption &languageOption(Language language);

} // namespace corvane
