/*
 * Converts between interface languages and their codes, and supplies the language menu's entries.
 * Both directions of the conversion scan one table, so they cannot disagree, and unknown input
 * ends at Korean.
 */
#include "core/language.h"

#include "core/app_text.h"

namespace corvane {

namespace {

struct Coded
{
    Language language;
    const char *code;
};

// A new language needs a row here and an entry in languageOptions(); without the row its code
// would come out as "ko".
constexpr Coded kCodes[] = {
    {Language::Korean, "ko"},
    {Language::English, "en"},
    {Language::Japanese, "ja"},
    {Language::Chinese, "zh"},
};

} // namespace

QString languageCode(Language language)
{
    for (const Coded &coded : kCodes) {
        if (coded.language == language)
            return QString::fromLatin1(coded.code);
    }
    return QStringLiteral("ko");
}

Language languageFromCode(const std::optional<QString> &code)
{
    if (code) {
        for (const Coded &coded : kCodes) {
            // The comparison is exact and case-sensitive: "EN" or "en-US" gives Korean.
            if (*code == QLatin1String(coded.code))
                return coded.language;
        }
    }
    return Language::Korean;
}

const QList<LanguageOption> &languageOptions()
{
    // Built once, on the first call, so references to the list and its entries stay valid
    // afterwards.
    static const QList<LanguageOption> options{
        {Language::Korean, nativeLanguageName(Language::Korean), QStringLiteral("KO")},
        {Language::English, nativeLanguageName(Language::English), QStringLiteral("EN")},
        {Language::Japanese, nativeLanguageName(Language::Japanese), QStringLiteral("JA")},
        {Language::Chinese, nativeLanguageName(Language::Chinese), QStringLiteral("ZH")},
    };
    return options;
}

const LanguageOption &languageOption(Language language)
{
    for (const LanguageOption &option : languageOptions()) {
        if (option.language == language)
            return option;
    }
    return languageOptions().front();
}

} // namespace corvane
