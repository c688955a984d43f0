#include "phone_commands.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

void printUsage(FILE *stream)
{
    std::fputs("Usage: corvane-phone COMMAND [options] [arguments]\n\n"
               "A command-line phone for the transfer service, over BlueZ on the system bus\n"
               "(DBUS_SYSTEM_BUS_ADDRESS points it at another bus, such as the virtual BlueZ).\n\n"
               "Commands:\n",
               stream);
    for (const auto &command : corvane::phone::commands())
        std::fprintf(stream, "  %-8s %s\n", qPrintable(command.name), qPrintable(command.summary));
    std::fputs("\n'corvane-phone COMMAND --help' describes a command.\n", stream);
}

QCoro::Task<> run(const corvane::phone::Command *command, QStringList arguments)
{
    const std::optional<int> status = co_await command->run(std::move(arguments));
    if (status)
        QCoreApplication::exit(*status);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own event dispatcher wakes up faster than GLib's; a message on the
    // bus costs a few wake-ups, so this shows in every read and write.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-phone"));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        printUsage(arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString name = arguments.takeFirst();
    const corvane::phone::Command *command = nullptr;
    for (const auto &candidate : corvane::phone::commands()) {
        if (candidate.name == name)
            command = &candidate;
    }
    if (!command) {
        std::fprintf(stderr, "corvane-phone: unknown command '%s'\n\n", qPrintable(name));
        printUsage(stderr);
        return 2;
    }
    // Started from the loop, so that an early exit() is not lost before exec().
    QTimer::singleShot(0, [command, arguments] { run(command, arguments); });
    return app.exec();
}
