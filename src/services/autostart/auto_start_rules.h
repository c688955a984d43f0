#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// Reverse-DNS identifier of the application: the launch agent's Label and the
// stem of its file name. Earlier versions named the autostart desktop entry
// after it too; that entry is now named after the application id.
inline constexpr auto kAutoStartLabel = "com.corvane.receiver";

// The option with which a start at login leaves the window in the tray.
inline constexpr auto kHiddenOption = "--hidden";

// The five XML escapes, ampersand first so that no escape is escaped again.
QString escapeXml(const QString &text);

// Backslash, then double quote, each preceded by a backslash.
QString escapeAppleScript(const QString &text);

// The application bundle around an executable: the path up to and including
// the first ".app" that is followed by "/"; none outside a bundle.
std::optional<QString> macAppBundlePath(const QString &executablePath);

// What the launch agent starts: the bundle through /usr/bin/open, or else the
// executable itself.
QStringList launchAgentProgramArguments(const QString &executablePath);

// The launch agent's property list (UTF-8, every line ending in a line feed).
QByteArray launchAgentPropertyList(const QStringList &programArguments);

// The System Events script that makes (enabled) or deletes the login item of path.
QString loginItemScript(bool enabled, const QString &path);

// One argument of a desktop entry's Exec key, quoted where it holds a reserved
// character and escaped for the string value it ends up in.
QString desktopEntryExecArgument(const QString &argument);

// The desktop entry of an installed application whose executable lies in
// <prefix>/bin: <prefix>/share/applications/<application id>.desktop. None for
// an executable elsewhere (a build tree). Whether the file exists is the
// caller's question.
std::optional<QString> installedDesktopEntryPath(const QString &executablePath);

// How an installed application is run: its bare name when PATH leads to its
// folder, as the installed desktop entry runs it; else its path.
QString installedCommand(const QString &executablePath, const std::optional<QString> &pathVariable);

// The XDG autostart desktop entry that runs command at login, into the tray.
QByteArray autostartDesktopEntry(const QString &command);

} // namespace corvane
