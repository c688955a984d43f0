/*
 * Implements the commands of the command-line phone and the table that main looks them up in. Each
 * command is a coroutine that parses and checks its own arguments before it touches Bluetooth.
 * scan, read, write and send act as the central that looks for a device and end with an exit code;
 * serve and receive act as the peripheral and, once advertising, return no code so that the event
 * loop keeps running. Usage errors give 2, and errors raised by the Bluetooth or upload work
 * become one line on stderr and give 1. Normal output goes through printLine, which delays the
 * flush.
 */
#include "phone_commands.h"

#include "core/bluetooth_config.h"
#include "core/transfer_service.h"
#include "phone_link.h"
#include "phone_receiver.h"
#include "platform/async.h"
#include "platform/bluez/bluez_roles.h"
#include "platform/errors.h"
#include "transfer/ble_link.h"
#include "transfer/handshake_record.h"
#include "transfer/http/upload_client.h"
#include "transfer/packet_writer.h"
#include "transfer/packets.h"
#include "transfer/upload_protocol.h"

#include <QCommandLineParser>

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <variant>

namespace corvane::phone {

namespace {

using namespace std::chrono_literals;

// The exit code for wrong arguments, apart from the 1 that fail() gives for work that went wrong.
// main uses the same number for an unknown command.
constexpr int kUsage = 2;

// Parses `arguments` for `command`; prints help or usage errors itself.
std::optional<int> parse(QCommandLineParser &parser, const QString &command, const QString &description,
                         const QStringList &arguments)
{
    parser.setApplicationDescription(description);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    // parse() only reports problems, where process() would end the program itself; that lets the
    // result travel back through the coroutine. The first list entry stands for the program name
    // and is not read as an argument.
    if (!parser.parse(QStringList{QStringLiteral("corvane-phone ") + command} + arguments)) {
        std::fprintf(stderr, "corvane-phone %s: %s\n", qPrintable(command), qPrintable(parser.errorText()));
        return kUsage;
    }
    // Tested before the caller looks at its own arguments, so "send --help" works without a NAME
    // or a file. An unknown option is reported ahead of the help, since parsing has failed by
    // then.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The usage line names the command, not just the program.
        const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
        // Position 7 is the end of "Usage: ". With "Usage: corvane-phone [options] NAME" the
        // options start at 20, so the 13 characters between are replaced by "corvane-phone read".
        // A help text of another form is left as it is.
        if (text.startsWith(QStringLiteral("Usage: ")) && options > 0)
            text.replace(7, options - 7, QStringLiteral("corvane-phone ") + command);
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    // No value means the arguments were parsed and the command should go on; a number is an exit
    // code to return at once.
    return std::nullopt;
}

// Prints the error under the command's name and returns the exit code, so a caller can pass the
// result straight on.
int fail(const QString &command, const std::exception &error)
{
    std::fprintf(stderr, "corvane-phone %s: %s\n", qPrintable(command), qPrintable(errorText(error)));
    return 1;
}

// Disconnects at the end of a command and gives its exit code: status, or a
// failure to disconnect when nothing failed before.
QCoro::Task<int> disconnectAndFinish(BleCentral *central, QString peerId, QString command, std::optional<int> status)
{
    try {
        // The central is borrowed, so the caller has to keep it alive until this task is done; the
        // callers do so by awaiting it. The texts are taken by value and live in the coroutine's
        // own frame.
        co_await central->disconnectPeer(peerId);
    } catch (const std::exception &error) {
        // An earlier failure has been printed already and its code stands, so an error from
        // disconnecting after it is dropped.
        if (!status)
            status = fail(command, error);
    }
    co_return status.value_or(0);
}

// Prints devices while the time runs and always stops by the clock, not by a number of devices.
// Finding nothing is still a success with code 0.
QCoro::Task<std::optional<int>> scan(QStringList arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("How long to scan (default 5)."),
                                     QStringLiteral("N"), QStringLiteral("5"));
    parser.addOption(seconds);
    if (const auto done = parse(parser, QStringLiteral("scan"),
                                QStringLiteral("Scans for devices that advertise the transfer service and prints "
                                               "one line per device: its identifier and its name."),
                                arguments))
        co_return done;
    bool ok = false;
    // toInt clears ok for a text such as "5s". Zero is accepted and stops the scan as soon as the
    // wait returns to the coroutine.
    const int limit = parser.value(seconds).toInt(&ok);
    if (!ok || limit < 0) {
        std::fprintf(stderr, "corvane-phone scan: --seconds takes a whole number\n");
        co_return kUsage;
    }

    const auto central = createBluezCentral();
    // The signal handler shares ownership of the list, so the list lives as long as the connection
    // that uses it.
    auto seen = std::make_shared<QStringList>();
    // A device can be reported more than once; it is printed at its first report, with the name
    // that report holds. Without a name the line ends after the identifier and a space.
    QObject::connect(central.get(), &BleCentral::discovered, central.get(), [seen](const DiscoveredPhone &phone) {
        if (seen->contains(phone.peerId))
            return;
        seen->append(phone.peerId);
        printLine(phone.peerId + QLatin1Char(' ') + phone.name.value_or(QString()));
    });
    try {
        // The adapter must be on before discovery can start, and the wait for that is limited to
        // 10 seconds.
        co_await waitForPoweredOn(central.get(), 10s);
        co_await central->startDiscovery(transferServiceOnly());
        // Suspends only this coroutine. The event loop goes on, and the handler above prints
        // devices during the wait.
        co_await QCoro::sleepFor(std::chrono::seconds(limit));
        co_await central->stopDiscovery();
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("scan"), error);
    }
    co_return 0;
}

// Reads one value and prints it as text. The value goes to stdout and errors go to stderr, so the
// output can be piped.
QCoro::Task<std::optional<int>> read(QStringList arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("Advertised name of the device."));
    if (const auto done = parse(parser, QStringLiteral("read"),
                                QStringLiteral("Connects to the device advertising NAME, reads the transfer "
                                               "characteristic and prints the value."),
                                arguments))
        co_return done;
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "corvane-phone read: give one NAME\n");
        co_return kUsage;
    }

    const auto central = createBluezCentral();
    try {
        const TransferLink link = co_await openTransferLink(central.get(), parser.positionalArguments().first());
        const QByteArray value = co_await readWithinLimit(*central, link.peerId, link.transfer);
        // The value is taken as UTF-8; bytes that are not valid UTF-8 come out as replacement
        // characters, so this is no exact dump of binary data.
        printLine(QString::fromUtf8(value));
        // Still inside the try, so a failed disconnect gives exit code 1 even though the value has
        // been printed.
        co_await central->disconnectPeer(link.peerId);
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("read"), error);
    }
    co_return 0;
}

// Sends raw values for testing the other side. Everything is decoded before the connection is
// made, so a typing error in the last value means that none is written.
QCoro::Task<std::optional<int>> write(QStringList arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("Advertised name of the device."));
    parser.addPositionalArgument(QStringLiteral("HEX..."), QStringLiteral("Values to write, in hexadecimal."));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("Writes the values N times over (default 1)."), QStringLiteral("N"),
                                    QStringLiteral("1"));
    parser.addOption(repeat);
    if (const auto done = parse(parser, QStringLiteral("write"),
                                QStringLiteral("Connects to the device advertising NAME and writes each HEX value as "
                                               "one write with response, in order, then disconnects. Exits non-zero "
                                               "on the first failed write."),
                                arguments))
        co_return done;
    QStringList positional = parser.positionalArguments();
    bool ok = false;
    const int times = parser.value(repeat).toInt(&ok);
    // The two positional arguments are the name and at least one value. A repeat count that is not
    // a number, or is below 1, ends here as well.
    if (positional.size() < 2 || !ok || times < 1) {
        std::fprintf(stderr, "corvane-phone write: give NAME and at least one HEX value\n");
        co_return kUsage;
    }
    const QString name = positional.takeFirst();
    QList<QByteArray> values;
    for (const QString &hex : std::as_const(positional)) {
        const auto decoded = QByteArray::fromHex(hex.toLatin1());
        // fromHex skips characters that are not hex digits, so the result is turned back into hex
        // and compared. "0g1f" decodes to 00 1f, which reads "001f" and is refused. Capitals pass
        // because the input is lowered first, and an empty argument passes as an empty value.
        if (hex.size() % 2 != 0 || decoded.toHex() != hex.toLower().toLatin1()) {
            std::fprintf(stderr, "corvane-phone write: not hexadecimal: %s\n", qPrintable(hex));
            co_return kUsage;
        }
        values.append(decoded);
    }

    const auto central = createBluezCentral();
    TransferLink link;
    try {
        // Opening the link has a try of its own: if it fails there is no peer identifier to
        // disconnect, while later failures go through disconnectAndFinish.
        link = co_await openTransferLink(central.get(), name);
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("write"), error);
    }
    int written = 0;
    std::optional<int> status;
    QElapsedTimer clock;
    clock.start();
    try {
        for (int round = 0; round < times; ++round) {
            for (const QByteArray &value : std::as_const(values)) {
                // Each write is awaited before the next begins, which keeps the values in order
                // and makes the rate below a measure of full round trips.
                co_await central->writeWithResponse(link.peerId, link.transfer, value);
                // Counted after the await, so a write that raised an error is not included in the
                // summary.
                ++written;
            }
        }
    } catch (const std::exception &error) {
        // co_await is not allowed in a catch block, so the code is only noted here; the summary
        // and the disconnect follow below.
        status = fail(QStringLiteral("write"), error);
    }
    // At least 1 ms, so the rate never divides by zero. 500 writes in 2000 ms give 250 writes/s;
    // fractions are cut off.
    const qint64 elapsed = std::max<qint64>(clock.elapsed(), 1);
    printLine(QStringLiteral("wrote %1 values in %2 ms (%3 writes/s)")
                  .arg(written)
                  .arg(elapsed)
                  .arg(static_cast<qint64>(written * 1000.0 / static_cast<double>(elapsed))));
    co_return co_await disconnectAndFinish(central.get(), link.peerId, QStringLiteral("write"), status);
}

// Uploads each file to the target the PC's record named, as the phone app
// does in fast mode; prints a line per file and raises at the first failure.
QCoro::Task<> uploadFiles(QObject *owner, QStringList paths, WifiHttpTarget target)
{
    // The query and fragment are dropped, and a target without a port gets the default of its
    // scheme. One address serves all the files.
    const QUrl uri = connectableUri(uploadUriWithoutQuery(target.uploadUri));
    for (const QString &path : std::as_const(paths)) {
        const QString fileName = QFileInfo(path).fileName();
        const qint64 size = QFileInfo(path).size();
        // A new client for each file, given the headers with the encoded name and the token. It is
        // destroyed at the end of the round, before the next file starts.
        UploadClient client(owner, uri, uploadRequestHeaders(fileName, target.token), path, size);
        co_await client.connected();
        const UploadClient::Response response = co_await client.response();
        // Any status but 200 raises an error with the reply's body, so the files after this one
        // are not sent.
        if (response.status != 200)
            throw StateError(QStringLiteral("HTTP %1: %2").arg(response.status).arg(QString::fromUtf8(response.body)));
        printLine(QStringLiteral("uploaded %1 (%2 bytes): %3").arg(fileName).arg(size).arg(QString::fromUtf8(response.body)));
    }
}

// Both modes start with the same link and the same handshake read. After that the files go either
// over HTTP to the address in the record or as packets over the Bluetooth link.
QCoro::Task<std::optional<int>> send(QStringList arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("Advertised name of the PC."));
    parser.addPositionalArgument(QStringLiteral("FILE..."), QStringLiteral("Files to send, one after another."));
    const QCommandLineOption fast(QStringLiteral("fast"),
                                  QStringLiteral("Fast mode: upload each file over HTTP to the endpoint the handshake "
                                                 "record names (the PC must be in fast mode), instead of packets."));
    parser.addOption(fast);
    if (const auto done = parse(parser, QStringLiteral("send"),
                                QStringLiteral("Sends files to the PC advertising NAME the way the phone app does: reads "
                                               "the handshake record, then, in standard mode, writes a header, data "
                                               "and end packet for each file, each with response; with --fast, posts "
                                               "each file to the PC's upload endpoint."),
                                arguments))
        co_return done;
    QStringList positional = parser.positionalArguments();
    if (positional.size() < 2) {
        std::fprintf(stderr, "corvane-phone send: give NAME and at least one FILE\n");
        co_return kUsage;
    }
    const QString name = positional.takeFirst();
    // All paths are checked before connecting, so a wrong one at the end of the list does not
    // leave the PC with only some of the files.
    for (const QString &path : std::as_const(positional)) {
        if (!QFileInfo(path).isFile()) {
            std::fprintf(stderr, "corvane-phone send: not a file: %s\n", qPrintable(path));
            co_return kUsage;
        }
    }

    const auto central = createBluezCentral();
    TransferLink link;
    QByteArray record;
    try {
        link = co_await openTransferLink(central.get(), name);
        // Read and printed in both modes, but only --fast interprets the record; standard mode
        // goes on to packets whatever it says.
        record = co_await readWithinLimit(*central, link.peerId, link.transfer);
        printLine(QStringLiteral("handshake ") + QString::fromUtf8(record));
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("send"), error);
    }

    if (parser.isSet(fast)) {
        std::optional<int> status;
        try {
            // The PC's record has the form of a phone's.
            const std::variant<WifiHttpTarget, PhoneRecordRefusal> reading = readPhoneRecord(record);
            // A PC in standard mode offers {"mode":"standard"}, which reads as a refusal and
            // becomes the hint below. A record that cannot be read raises an error of its own;
            // either way the command still disconnects and ends with 1.
            if (!std::holds_alternative<WifiHttpTarget>(reading))
                throw StateError(QStringLiteral("The PC offers no fast upload: switch it to fast mode"));
            // The Bluetooth link stays open during the uploads and is closed only afterwards,
            // whether or not they worked.
            co_await uploadFiles(central.get(), positional, std::get<WifiHttpTarget>(reading));
        } catch (const std::exception &error) {
            status = fail(QStringLiteral("send"), error);
        }
        co_return co_await disconnectAndFinish(central.get(), link.peerId, QStringLiteral("send"), status);
    }

    // The packet size follows from what this link can carry in one write, so it is known only
    // after connecting.
    const int packetSize = packetSizeFor(link.maximumWriteLength);
    PacketWriter writer(*central, link.peerId, link.transfer);
    std::optional<int> status;
    qint64 packets = 0;
    QElapsedTimer clock;
    clock.start();
    try {
        for (const QString &path : std::as_const(positional)) {
            const QString fileName = path.section(QLatin1Char('/'), -1);
            const qint64 size = QFileInfo(path).size();
            // Built anew for each file because the hooks are moved into writeFile. The counter is
            // captured by reference, which holds because it lives in this coroutine's frame and
            // the write is awaited here.
            PacketWriter::FileHooks hooks;
            hooks.beforePacket = [&packets] { ++packets; };
            // Nothing to do for a written slice: this command shows no progress, just a line once
            // a file is finished.
            hooks.sliceWritten = [](qint64) {};
            co_await writer.writeFile(path, fileName, size, packetSize, std::move(hooks));
            printLine(QStringLiteral("sent %1 (%2 bytes)").arg(fileName).arg(size));
        }
    } catch (const std::exception &error) {
        status = fail(QStringLiteral("send"), error);
    }
    // As in write, the 1 ms minimum avoids a division by zero: 300 packets in 1500 ms give 200
    // packets/s. The line is printed after a failure too.
    const qint64 elapsed = std::max<qint64>(clock.elapsed(), 1);
    printLine(QStringLiteral("wrote %1 packets of up to %2 bytes in %3 ms (%4 packets/s)")
                  .arg(packets)
                  .arg(packetSize)
                  .arg(elapsed)
                  .arg(static_cast<qint64>(static_cast<double>(packets) * 1000.0 / static_cast<double>(elapsed))));
    co_return co_await disconnectAndFinish(central.get(), link.peerId, QStringLiteral("send"), status);
}

// Shows what a PC does to a phone: it logs requests and accepts every write without looking at the
// content or saving it.
QCoro::Task<std::optional<int>> serve(QStringList arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Local name to advertise."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption readValue(QStringLiteral("read-value"),
                                       QStringLiteral("Text that answers every read (default empty)."),
                                       QStringLiteral("TEXT"));
    parser.addOption(name);
    parser.addOption(readValue);
    if (const auto done = parse(parser, QStringLiteral("serve"),
                                QStringLiteral("Advertises as a phone with the transfer service, prints every read "
                                               "and write it receives and answers reads with TEXT."),
                                arguments))
        co_return done;
    if (!parser.isSet(name) || parser.value(name).isEmpty()) {
        std::fprintf(stderr, "corvane-phone serve: --name is required\n");
        co_return kUsage;
    }

    // Lives as long as the process: serve runs until it is stopped.
    BlePeripheral *peripheral = createBluezPeripheral().release();
    // Converted once and copied into the read handler. The parser is gone when this coroutine
    // returns, while the handlers go on, so they capture values and the long-lived pointer but
    // nothing from the frame by reference.
    const QByteArray answer = parser.value(readValue).toUtf8();
    // The handlers are connected before the first co_await, so no state change or request arrives
    // while nobody listens.
    QObject::connect(peripheral, &BlePeripheral::stateChanged, peripheral,
                     [](AdapterState state) { printLine(QStringLiteral("state ") + adapterStateName(state)); });
    QObject::connect(peripheral, &BlePeripheral::readRequested, peripheral,
                     [peripheral, answer](const GattRequest &request) {
                         printLine(QStringLiteral("read %1 offset %2").arg(request.peerId).arg(request.offset));
                         // The whole text is handed over whatever offset was asked for; the offset
                         // is only printed above.
                         peripheral->respondToRead(request.id, answer);
                     });
    QObject::connect(peripheral, &BlePeripheral::writeRequested, peripheral, [peripheral](const GattRequest &request) {
        printLine(QStringLiteral("write %1 %2").arg(request.peerId, QString::fromLatin1(request.value.toHex())));
        // A write with response leaves the other side waiting until it is answered, so every
        // request gets its reply right after it is printed.
        peripheral->respondToWrite(request.id);
    });
    try {
        // The order matters: the adapter has to be on, old services are cleared before the new one
        // is added, and advertising comes last so that a PC which finds the device also finds the
        // service.
        co_await waitForPoweredOn(peripheral, 10s);
        co_await peripheral->removeAllServices();
        co_await peripheral->addService(transferServiceDefinition());
        co_await peripheral->startAdvertising(parser.value(name), transferServiceOnly());
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("serve"), error);
    }
    // Printed only once advertising has started, so a script can wait for this line before it
    // connects.
    printLine(QStringLiteral("serving ") + parser.value(name));
    // No exit code: main then leaves the event loop running, and the handlers above keep answering
    // until the process is stopped.
    co_return std::nullopt;
}

// Sets up the peripheral like serve, but hands the requests to a PhoneReceiver. The arguments are
// all checked before anything is created, and the folder has to exist already.
QCoro::Task<std::optional<int>> receive(QStringList arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Local name to advertise."), QStringLiteral("NAME"));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Folder to save the files in."), QStringLiteral("DIR"));
    const QCommandLineOption fast(QStringLiteral("fast"),
                                  QStringLiteral("Offer fast upload: answer reads with an upload endpoint and token."));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address the upload server listens on and names (default 127.0.0.1)."),
                                     QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    parser.addOption(name);
    parser.addOption(dir);
    parser.addOption(fast);
    parser.addOption(address);
    if (const auto done = parse(parser, QStringLiteral("receive"),
                                QStringLiteral("Advertises as a phone with the transfer service and saves the files a PC "
                                               "sends, as transfer packets or, with --fast, as uploads. Prints "
                                               "\"RECEIVED <name> <size>\" for each file saved."),
                                arguments))
        co_return done;
    if (!parser.isSet(name) || parser.value(name).isEmpty() || !parser.isSet(dir)) {
        std::fprintf(stderr, "corvane-phone receive: --name and --dir are required\n");
        co_return kUsage;
    }
    const QString folder = parser.value(dir);
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "corvane-phone receive: not a folder: %s\n", qPrintable(folder));
        co_return kUsage;
    }
    // Takes a numeric IP address only. A host name is not looked up and leaves the address null,
    // which is refused below.
    const QHostAddress listenAddress(parser.value(address));
    if (listenAddress.isNull()) {
        std::fprintf(stderr, "corvane-phone receive: not an address: %s\n", qPrintable(parser.value(address)));
        co_return kUsage;
    }

    // Both live as long as the process: receive runs until it is stopped.
    BlePeripheral *peripheral = createBluezPeripheral().release();
    auto *receiver = new PhoneReceiver(*peripheral, folder, peripheral);
    try {
        // The upload server starts before the device is advertised, so its endpoint exists by the
        // time a PC can connect and read it. It is inside the try because an address that cannot
        // be used should end the command like any other failure.
        if (parser.isSet(fast))
            receiver->serveUploads(listenAddress);
        co_await waitForPoweredOn(peripheral, 10s);
        co_await peripheral->removeAllServices();
        co_await peripheral->addService(transferServiceDefinition());
        co_await peripheral->startAdvertising(parser.value(name), transferServiceOnly());
    } catch (const std::exception &error) {
        co_return fail(QStringLiteral("receive"), error);
    }
    printLine(QStringLiteral("receiving ") + parser.value(name));
    // As in serve, no exit code means that the process goes on receiving after this coroutine has
    // ended.
    co_return std::nullopt;
}

} // namespace

// The one list behind both the help text and the lookup by name; its order is the order in the
// help. A new command needs an entry here and a function that takes the remaining arguments and
// returns an optional exit code.
const QList<Command> &commands()
{
    // Built at the first call and kept until the process ends. main holds a pointer to an entry
    // until the event loop runs it, so the list must stay static and unchanged.
    static const QList<Command> list{
        {QStringLiteral("scan"), QStringLiteral("list devices that advertise the transfer service"), &scan},
        {QStringLiteral("read"), QStringLiteral("read the transfer characteristic of a device"), &read},
        {QStringLiteral("write"), QStringLiteral("write values to the transfer characteristic of a device"), &write},
        {QStringLiteral("send"), QStringLiteral("send files to a PC, as packets or (--fast) as uploads"), &send},
        {QStringLiteral("serve"), QStringLiteral("advertise as a phone and print what arrives"), &serve},
        {QStringLiteral("receive"), QStringLiteral("advertise as a phone and save the files a PC sends"), &receive},
    };
    return list;
}

// Writes one line to stdout, adding the newline itself. The text lands in the stdio buffer at once
// and is flushed from the event loop a little later.
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // One flush for a burst of lines (serve prints one per write), soon enough for a reader.
    static bool flushPending = false;
    // The flag is shared by all calls, so a hundred lines within 5 ms cause a single flush.
    // Without an application object there is no loop to run the timer, and the text waits for
    // stdio's own flush.
    if (!flushPending && QCoreApplication::instance()) {
        flushPending = true;
        QTimer::singleShot(5, QCoreApplication::instance(), [] {
            // Cleared so that the next line after this burst schedules a flush of its own;
            // otherwise only the first burst would ever be flushed here.
            flushPending = false;
            std::fflush(stdout);
        });
    }
}

} // namespace corvane::phone
