/*
 * Sorts the arguments into one flag and a list of cleaned paths, kept in the order given; whether
 * the files exist is not checked.
 */
#include "app/launch_options.h"

#include <QDir>
#include <QUrl>

namespace corvane {

LaunchOptions parseLaunchOptions(const QStringList &arguments, const QString &workingDirectory)
{
    LaunchOptions options;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            // From here on a leading dash belongs to a file name, and a second -- is a file too.
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--hidden")) {
            options.hidden = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            continue; // Qt's own (-platform, -style...) and any we do not know
        } else if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                options.files.append(QDir::cleanPath(url.toLocalFile()));
        } else if (!argument.isEmpty()) {
            // With /home/u/docs as working directory, ../b.txt becomes /home/u/b.txt; an absolute
            // path ignores that directory.
            options.files.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
        }
    }
    return options;
}

} // namespace corvane
