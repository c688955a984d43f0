#pragma once

#include <QString>

#include <memory>
#include <optional>

class QTranslator;

namespace corvane {

// Qt's own texts (the folder dialog, standard buttons, context menus) in the
// interface language, from Qt's catalogs "qtbase_<locale>.qm". English needs
// none; a language whose catalog is missing leaves Qt's English, as before.
class ToolkitTranslations final
{
    Q_DISABLE_COPY_MOVE(ToolkitTranslations)
public:
    // folder holds the catalogs; Qt's own translations folder by default.
    explicit ToolkitTranslations(QString folder = defaultFolder());
    ~ToolkitTranslations();

    static QString defaultFolder();

    // Installs the catalog of an interface language ("ko", "en", "ja", "zh")
    // in place of the one before; the same language again changes nothing.
    void apply(const QString &languageCode);
    // The catalog installed; none while Qt speaks English.
    std::optional<QString> installedFile() const;

private:
    QString m_folder;
    std::optional<QString> m_languageCode;
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace corvane
