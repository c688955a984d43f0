/*
 * Runs a private D-Bus daemon and a virtual BlueZ service as child processes, so that tests talk
 * to these and not to the machine's system bus. start() writes the bus configuration, launches the
 * bus, reads the address it prints and exports it as DBUS_SYSTEM_BUS_ADDRESS before it starts the
 * service. Phone processes inherit that variable, so they belong after a successful start(), as
 * does control(), which connects to the stored address. Teardown runs the other way round and ends
 * by putting the earlier value of the variable back.
 */
#include "virtual_bluez_fixture.h"

#include <QDir>

#include "virtualbluez_control.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QUuid>

namespace corvane::testing {

PhoneProcess::PhoneProcess(QStringList arguments)
{
    m_process.setProgram(QStringLiteral(CORVANE_PHONE_BINARY));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output arrives in chunks of any size, so only whole lines leave m_buffer: "rea" and then
    // "dy\nfo" give the line "ready" and keep "fo". Decoding whole lines also keeps a multi-byte
    // character from being cut in two.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_buffer.left(end)));
            m_buffer.remove(0, end + 1);
        }
    });
    m_process.start();
}

PhoneProcess::~PhoneProcess()
{
    // Waiting can still deliver output to the handler above, so it happens here, while m_buffer
    // and m_lines exist; both are destroyed before m_process.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList PhoneProcess::lines()
{
    return m_lines;
}

QStringList PhoneProcess::linesStartingWith(const QString &prefix)
{
    QStringList result;
    for (const QString &line : std::as_const(m_lines)) {
        if (line.startsWith(prefix))
            result.append(line);
    }
    return result;
}

bool PhoneProcess::finish(int milliseconds)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    // Through the event loop, so that output keeps being collected.
    const QDeadlineTimer deadline(milliseconds);
    // The 20 ms cap brings a busy event loop back to the deadline check. The pass after the loop
    // delivers what was queued when the process ended.
    while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return m_process.state() == QProcess::NotRunning;
}

VirtualBluezBus::VirtualBluezBus()
    // Not named after the application: once the application has run, its name
    // has a blank, which a bus address would need escaped.
    : m_dir(QDir::tempPath() + QStringLiteral("/corvane-bus-XXXXXX"))
    , m_previousAddress(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
{
}

VirtualBluezBus::~VirtualBluezBus()
{
    // Clients go before the bus they are connected to: first the control connection, then the
    // daemon, then the bus itself.
    m_control.reset();
    stopDaemon();
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
    }
    if (m_previousAddress.isEmpty())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress);
}

bool VirtualBluezBus::start(bool withDaemon, Policy policy)
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // DenyBluez: the bus refuses our calls to org.bluez, as a narrowed policy would.
    const QString deny = policy == Policy::DenyBluez ? QStringLiteral("<deny send_destination=\"org.bluez\"/>") : QString();
    // For D-Bus the last matching rule wins, so the deny rule has to follow the rule that allows
    // every destination. With unix:dir the bus picks its own socket name inside m_dir, which is
    // why the address must be read back from its output.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/>%2</policy></busconfig>\n")
                   .arg(m_dir.path(), deny)
                   .toUtf8());
    file.close();

    m_bus.setProgram(QStringLiteral("dbus-daemon"));
    m_bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
    // Standard output then carries the address alone, and standard error stays available for the
    // error message below.
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    m_bus.start();
    if (!m_bus.waitForStarted(20000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // Generous: a loaded machine can take seconds to start a process.
    const QDeadlineTimer deadline(20000);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    return !withDaemon || startDaemon();
}

bool VirtualBluezBus::startDaemon()
{
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(QStringLiteral(VIRTUAL_BLUEZ_BINARY));
    m_daemon->setArguments({QStringLiteral("--address"), m_address});
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon->start();
    const QDeadlineTimer deadline(20000);
    // Unlike the wait for the bus, this one also ends when the process exits. A timeout or an
    // early exit leaves no "ready" line to read and counts as a failure; m_daemon is kept, so
    // stopDaemon() can still end it.
    while (!m_daemon->canReadLine() && !deadline.hasExpired() && m_daemon->state() != QProcess::NotRunning)
        m_daemon->waitForReadyRead(100);
    if (!m_daemon->readLine().startsWith("ready")) {
        m_error = QStringLiteral("virtual-bluez did not come up");
        return false;
    }
    return true;
}

void VirtualBluezBus::stopDaemon()
{
    if (!m_daemon)
        return;
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000))
            m_daemon->kill();
    }
    m_daemon.reset();
}

OrgCorvaneVirtualBluez1Interface &VirtualBluezBus::control()
{
    // Connected on first use. Qt hands back an existing connection when a name is used again, so
    // the UUID gives each fixture a connection of its own.
    if (!m_control) {
        const QString name = QStringLiteral("control ") + QUuid::createUuid().toString();
        m_control = std::make_unique<OrgCorvaneVirtualBluez1Interface>(
            QStringLiteral("org.bluez"), QStringLiteral("/org/corvane/VirtualBluez"),
            QDBusConnection::connectToBus(m_address, name));
    }
    return *m_control;
}

std::unique_ptr<PhoneProcess> VirtualBluezBus::phone(const QStringList &arguments)
{
    return std::make_unique<PhoneProcess>(arguments);
}

} // namespace corvane::testing
