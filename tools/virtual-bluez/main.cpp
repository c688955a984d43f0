/*
 * Starts the virtual daemon on a bus chosen by --address or the environment and runs it until the
 * event loop ends. It prints "ready" once org.bluez is owned, which a caller can wait for. The
 * exit status is 2 without an address and 1 when the bus or the name cannot be had.
 */
#include "virtual_bluez.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // Qt's own event dispatcher wakes up faster than GLib's; a message on the
    // bus costs a few wake-ups, so this shows in every read and write.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("virtual-bluez"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in for bluetoothd on a private D-Bus bus: owns org.bluez, gives every client connection an "
        "adapter of its own and carries advertising, connections, reads and writes between them."));
    parser.addHelpOption();
    QCommandLineOption addressOption(QStringLiteral("address"),
                                     QStringLiteral("Bus to serve (default: DBUS_SYSTEM_BUS_ADDRESS)."),
                                     QStringLiteral("address"));
    parser.addOption(addressOption);
    parser.process(app);

    const QString address = parser.isSet(addressOption) ? parser.value(addressOption)
                                                         : qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    // Never take org.bluez on the machine's real system bus.
    if (address.isEmpty()) {
        std::fprintf(stderr, "virtual-bluez: give --address or DBUS_SYSTEM_BUS_ADDRESS of a private bus\n");
        return 2;
    }
    QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("virtual-bluez"));
    if (!connection.isConnected()) {
        std::fprintf(stderr, "virtual-bluez: cannot connect to %s\n", qPrintable(address));
        return 1;
    }
    // Created after the application object, so it is destroyed first, while Qt's event system
    // still exists.
    auto daemon = std::make_unique<corvane::virtualbluez::VirtualBluez>(connection);
    int status = 1;
    if (daemon->start()) {
        std::printf("ready\n");
        // Through a pipe stdout is fully buffered, so without the flush a waiting caller would not
        // see the line.
        std::fflush(stdout);
        status = QCoreApplication::exec();
    } else {
        std::fprintf(stderr, "virtual-bluez: org.bluez is taken on %s\n", qPrintable(address));
    }
    // Needed even when start() failed: it has moved the daemon to QtDBus's thread by then, and the
    // daemon has to be back on this one before it is destroyed.
    daemon->stop();
    return status;
}
