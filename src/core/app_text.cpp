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

AppText::AppText(QString languageCode)
    : m_languageCode(std::move(languageCode))
{
}

QString AppText::operator()(const QString &key, const TextArgs &args) const
{
    const std::u16string_view code(reinterpret_cast<const char16_t *>(m_languageCode.utf16()), m_languageCode.size());
    QString text = lookup(code, key).value_or(lookup(u"ko", key).value_or(key));
    for (const auto &[name, value] : args)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

const QList<LanguageOption> &languageOptions()
{
    static const QList<LanguageOption> options{
        {QStringLiteral("ko"), QStringLiteral("한국어"), QStringLiteral("KO")},
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("EN")},
        {QStringLiteral("ja"), QStringLiteral("日本語"), QStringLiteral("JA")},
        {QStringLiteral("zh"), QStringLiteral("中文"), QStringLiteral("ZH")},
    };
    return options;
}

const LanguageOption &languageOption(const QString &code)
{
    for (const LanguageOption &option : languageOptions()) {
        if (option.code == code)
            return option;
    }
    return languageOptions().front();
}

QString normalizeLanguageCode(const std::optional<QString> &code)
{
    if (code) {
        for (const LanguageOption &option : languageOptions()) {
            if (option.code == *code)
                return option.code;
        }
    }
    return QStringLiteral("ko");
}

} // namespace corvane
