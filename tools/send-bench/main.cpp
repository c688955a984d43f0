// Runs the application as quintrel does (offscreen under the bench), puts FILE
// into its workspace (as a link), and sends it to the phone advertising NAME in
// MODE ("standard" or "fast"). Reports the time of the file's transfer alone
// (from the log line that starts it to the one that ends it: in fast mode the
// HTTP connection, the body and the reply, as curl's own time counts them),
// the whole run beside it (connect, service discovery and record read
// included), the process's CPU time during the transfer, and the resident
// memory before the run and at its peak. A run that does not end with the
// completion line prints its failure lines and exits with 1, without figures.
//
//   corvane-send-bench MODE NAME FILE

#include "common/process_usage.h"
#include "app/main.h"
#include "ui/receiver_home_page.h"
#include "app/application.h"
#include "services/activity_log.h"
#include "services/bluetooth/bluetooth_roles.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/send/phone_scanner.h"
#include "services/send/sender.h"
#include "services/transfer_mode_switch.h"
#include "platform/ble.h"
#include "app/window_control.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

using corvane::tools::cpuSeconds;

namespace {

// A "VmRSS" or "VmHWM" line of /proc/self/status, in KiB.
long long memoryKib(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: corvane-send-bench standard|fast NAME FILE\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString phoneName = QString::fromLocal8Bit(argv[2]);
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();

    QWidget window;
    corvane::WindowControl control(window);
    corvane::appMain(application, control);

    enum class Step { Load, Scan, Send, Done } step = Step::Load;
    std::optional<corvane::DiscoveredPhone> phone;
    // The lines that start and end the transfer of one file, by mode.
    const bool fast = mode == QLatin1String("fast");
    const QString transferStart = fast ? QStringLiteral("고속 HTTP 전송 시작: ") : QStringLiteral("파일 전송 시작: ");
    const QString transferEnd = fast ? QStringLiteral("고속 HTTP 전송 완료: ") : QStringLiteral("파일 전송 완료: ");
    QElapsedTimer sinceStart;
    std::optional<qint64> transferStartMs;
    std::optional<qint64> transferEndMs;
    double cpuAtTransferStart = 0;
    double cpuAtTransferEnd = 0;
    long long rssAtStart = 0;
    int exitCode = 0;

    const auto logged = [](const corvane::ActivityLog &log, const QString &prefix) {
        return std::any_of(log.lines().cbegin(), log.lines().cend(),
                           [&prefix](const QString &line) { return line.mid(7).startsWith(prefix); }); // after "HH:MM  "
    };

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *page = window.findChild<corvane::ReceiverHomePage *>();
        if (!page)
            return;
        corvane::Application &app = page->application();
        const std::optional<QString> &folder = app.saveFolder().path();
        switch (step) {
        case Step::Load:
            if (!folder || !app.bluetooth().central() || app.bluetooth().central()->state() != corvane::AdapterState::PoweredOn)
                return;
            QFile::link(source, *folder + QLatin1Char('/') + QFileInfo(source).fileName());
            app.folderFiles().refresh();
            app.mode().choose(mode == QLatin1String("fast") ? corvane::TransferMode::Fast : corvane::TransferMode::Standard);
            app.scanner().start();
            step = Step::Scan;
            return;
        case Step::Scan:
            for (const corvane::DiscoveredPhone &candidate : app.scanner().phones()) {
                if (candidate.name == phoneName)
                    phone = candidate;
            }
            if (!phone || app.folderFiles().files().isEmpty())
                return;
            app.folderFiles().selectAll();
            rssAtStart = memoryKib("VmRSS:");
            sinceStart.start();
            app.sender().send(*phone);
            step = Step::Send;
            return;
        case Step::Send: {
            if (!transferStartMs && logged(app.log(), transferStart)) {
                transferStartMs = sinceStart.elapsed();
                cpuAtTransferStart = cpuSeconds();
            }
            if (!transferEndMs && logged(app.log(), transferEnd)) {
                transferEndMs = sinceStart.elapsed();
                cpuAtTransferEnd = cpuSeconds();
            }
            if (app.sender().isSending())
                return;
            step = Step::Done;
            poll.stop();
            // exit(), not quit(): the figures are taken, nothing is left to ask about.
            QCoreApplication::exit(0);
            const QStringList &lines = app.log().lines();
            if (lines.isEmpty() || !lines.first().mid(7).startsWith(QStringLiteral("선택 파일 전송 완료: "))
                || !transferStartMs || !transferEndMs) {
                std::fprintf(stderr, "corvane-send-bench: the send failed\n");
                for (const QString &line : lines) {
                    if (line.contains(QStringLiteral("실패")) || line.contains(QStringLiteral("불가")) || line.contains(QStringLiteral("취소")))
                        std::fprintf(stderr, "%s\n", qPrintable(line));
                }
                exitCode = 1;
                return;
            }
            // The run ends with a pause of 300 ms after the last file: not part of it.
            std::printf("sent %lld bytes in %lld ms (whole run %lld ms); cpu %.3f s; rss at start %lld KiB; peak rss %lld KiB\n",
                        static_cast<long long>(QFileInfo(source).size()), *transferEndMs - *transferStartMs,
                        sinceStart.elapsed() - 300, cpuAtTransferEnd - cpuAtTransferStart, rssAtStart, memoryKib("VmHWM:"));
            std::fflush(stdout);
            return;
        }
        case Step::Done:
            return;
        }
    });
    poll.start(5);
    const int loopCode = QApplication::exec();
    return exitCode != 0 ? exitCode : loopCode;
}
