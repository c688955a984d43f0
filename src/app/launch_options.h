#pragma once

#include <QStringList>

namespace corvane {

// What a launch asks for on its command line: `quintrel [--hidden] [FILE...]`.
struct LaunchOptions
{
    // Started at login: the window stays in the tray (shown anyway without one).
    bool hidden = false;
    // Files to send, as absolute paths (file: URLs accepted as well).
    QStringList files;
};

// Reads arguments (the program's name first, as argv has it); relative paths
// are taken from workingDirectory. Unknown options are left out.
LaunchOptions parseLaunchOptions(const QStringList &arguments, const QString &workingDirectory);

} // namespace corvane
