/*
 * Builds the texts and paths that a registration at login needs: a property list, an AppleScript
 * and an XDG desktop entry. The functions work on their arguments and constants alone; writing
 * files, running scripts and reading the environment are left to the caller. Each builder passes
 * the text it is given through the escaping of its own format before inserting it.
 * installedDesktopEntryPath() and installedCommand() help the caller choose the command that
 * autostartDesktopEntry() then wraps.
 */
#include "services/autostart/auto_start_rules.h"

#include "core/application_id.h"

#include <QDir>

#include <algorithm>

namespace corvane {

QString escapeXml(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    result.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    result.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return result;
}

QString escapeAppleScript(const QString &text)
{
    QString result = text;
    // Backslashes must be doubled before quotes are escaped. In the other order a quote, already
    // turned into \", would become \\" and end the AppleScript string early.
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    result.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return result;
}

std::optional<QString> macAppBundlePath(const QString &executablePath)
{
    const qsizetype at = executablePath.indexOf(QLatin1String(".app/"));
    if (at < 0)
        return std::nullopt;
    // The 4 keeps ".app" and drops the slash after it: in /Applications/A.app/Contents/MacOS/a the
    // match is at 15, so the first 19 characters remain, /Applications/A.app. With nested bundles
    // the first match gives the outer one.
    return executablePath.left(at + 4);
}

QStringList launchAgentProgramArguments(const QString &executablePath)
{
    if (const std::optional<QString> bundle = macAppBundlePath(executablePath))
        return {QStringLiteral("/usr/bin/open"), *bundle};
    return {executablePath};
}

QByteArray launchAgentPropertyList(const QStringList &programArguments)
{
    // RunAtLoad makes launchd start the program as soon as it loads the agent, which for a user's
    // agents happens at login. The label is filled in before any argument is appended, so a "%1"
    // in a path is not taken for a placeholder.
    QString text = QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n"
                       "<dict>\n"
                       "  <key>Label</key>\n"
                       "  <string>%1</string>\n"
                       "  <key>RunAtLoad</key>\n"
                       "  <true/>\n"
                       "  <key>ProgramArguments</key>\n"
                       "  <array>\n")
                       .arg(QLatin1String(kAutoStartLabel));
    // Every argument gets a string element of its own and no shell splits it, so spaces in a path
    // need no quoting, only the XML escapes.
    for (const QString &argument : programArguments)
        text += QStringLiteral("    <string>") + escapeXml(argument) + QStringLiteral("</string>\n");
    text += QStringLiteral("  </array>\n"
                           "</dict>\n"
                           "</plist>\n");
    return text.toUtf8();
}

QString loginItemScript(bool enabled, const QString &path)
{
    const QString escaped = escapeAppleScript(path);
    if (enabled)
        return QStringLiteral("tell application \"System Events\" to make login item at end with properties {path:\"")
               + escaped + QStringLiteral("\", hidden:false}");
    // Deletion selects by path, so it has to be given the same path the login item was made with.
    return QStringLiteral("tell application \"System Events\" to delete every login item whose path is \"") + escaped
           + QLatin1Char('"');
}

QString desktopEntryExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted as well; as bare nothing it would vanish from the command line.
    const bool quote = argument.isEmpty()
                       || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });

    // Quoting rule of the Exec key.
    QString quoted;
    if (quote) {
        quoted += QLatin1Char('"');
        for (const QChar c : argument) {
            // Inside double quotes these four characters still have a meaning and need a
            // backslash; the other reserved ones are covered by the quotes.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    } else {
        quoted = argument;
    }

    // Exec is a string value: readers undo these escapes before they unquote,
    // and a literal percent sign would otherwise start a field code.
    QString result;
    result.reserve(quoted.size() + 8);
    // This second pass runs over the quoted text, its added backslashes included. The argument a$b
    // is first "a\$b" and then "a\\$b", and a single backslash ends up as four. A percent sign is
    // doubled here without forcing quotes, so 100% becomes 100%%.
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': result += QLatin1String("\\\\"); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\t': result += QLatin1String("\\t"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case '%': result += QLatin1String("%%"); break;
        default: result += c;
        }
    }
    return result;
}

std::optional<QString> installedDesktopEntryPath(const QString &executablePath)
{
    // The parent folder is worked out on the text alone, without resolving symbolic links:
    // /usr/bin/x/.. becomes /usr/bin.
    const QString folder = QDir::cleanPath(executablePath + QStringLiteral("/.."));
    if (QDir(folder).dirName() != QLatin1String("bin"))
        return std::nullopt;
    // For /usr/bin the cleaned folder is /usr/share/applications; cleanPath() removes the trailing
    // slash, so one is added again before the file name.
    return QDir::cleanPath(folder + QStringLiteral("/../share/applications/")) + QLatin1Char('/') + QLatin1String(kApplicationId)
           + QStringLiteral(".desktop");
}

QString installedCommand(const QString &executablePath, const std::optional<QString> &pathVariable)
{
    const QString folder = QDir::cleanPath(executablePath + QStringLiteral("/.."));
    // A missing PATH gives an empty list, and the full path is then returned.
    const QStringList searched = pathVariable.value_or(QString()).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Entries are cleaned before the comparison, so /usr/bin/ in PATH matches the folder /usr/bin.
    const bool onPath = std::any_of(searched.begin(), searched.end(),
                                    [&](const QString &entry) { return QDir::cleanPath(entry) == folder; });
    return onPath ? QDir(executablePath).dirName() : executablePath;
}

QByteArray autostartDesktopEntry(const QString &command)
{
    // The command is escaped as one argument, so a path with spaces stays one program name; the
    // option follows outside its quotes as a separate argument.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Corvane Receiver\n"
                                         "Exec=")
                          + desktopEntryExecArgument(command) + QLatin1Char(' ') + QLatin1String(kHiddenOption)
                          + QStringLiteral("\n"
                                           "Comment=Send files between this PC and phone\n"
                                           "Comment[ko]=PC와 휴대폰 파일 보내기\n"
                                           "Comment[ja]=PCとスマホでファイル送信\n"
                                           "Comment[zh]=在电脑和手机之间发送文件\n"
                                           "Icon=")
                          + QLatin1String(kApplicationId)
                          + QStringLiteral("\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n");
    return entry.toUtf8();
}

} // namespace corvane
