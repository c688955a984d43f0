// Runs the application as quintrel does (offscreen under the bench) and
// reports, once FILES files have been received: the page's rebuilds, its
// repaints, the process's CPU time, the time since the first packet, the
// longest stall of the event loop since then, and its resident memory at the
// first packet and at its peak. With --fast it switches to fast mode once
// receiving, so that a phone uploads instead. It also says how long the
// window took to show after the process started.
//
//   corvane-receive-bench FILES [--fast]

#include "common/process_usage.h"
#include "common/stall_meter.h"
#include "app/application.h"
#include "app/main.h"
#include "app/quintrel_app.h"
#include "core/transfer_mode.h"
#include "services/receive/upload_receiver.h"
#include "services/transfer_mode_switch.h"
#include "ui/receiver_home_page.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/receive/received_files.h"
#include "ui/page_model.h"
#include "app/window_control.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using corvane::tools::cpuSeconds;

namespace {

// Resident memory of this process now, in MiB.
double residentMiB()
{
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%*s %ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Highest resident memory of this process so far, in MiB.
double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Counts paint events of the page and everything inside it.
class PaintCounter final : public QObject
{
public:
    quint64 paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    const int expectedFiles = argc > 1 ? std::atoi(argv[1]) : 1;
    const bool fast = argc > 2 && QByteArray(argv[2]) == "--fast";
    QWidget window;
    corvane::WindowControl control(window);
    corvane::appMain(application, control);

    PaintCounter counter;
    corvane::tools::StallMeter stalls;
    bool shown = false;
    bool fastChosen = false;
    QElapsedTimer sinceFirstPacket;
    quint64 rebuildsAtStart = 0;
    double cpuAtStart = 0;
    double residentAtStart = 0;
    bool announced = false;

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!shown && window.isVisible()) {
            shown = true;
            std::printf("shown after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
        }
        auto *page = window.findChild<corvane::ReceiverHomePage *>();
        if (!page)
            return;
        const corvane::PageModel &model = page->model();
        corvane::Application &app = application.findChild<corvane::QuintrelApp *>()->application();
        if (fast && !fastChosen && model.receiving().isReceiving()) {
            fastChosen = true;
            app.mode().choose(corvane::TransferMode::Fast);
        }
        // In fast mode a phone must find the upload server up at once.
        if (!announced && model.receiving().isReceiving() && (!fast || app.uploads().endpoint())) {
            announced = true;
            application.installEventFilter(&counter);
            std::printf("receiving %s\n", qPrintable(model.receiving().deviceName().value_or(QString())));
            std::fflush(stdout);
        }
        if (announced && !sinceFirstPacket.isValid() && model.incoming().fileName()) {
            sinceFirstPacket.start();
            rebuildsAtStart = model.rebuildCount();
            counter.paints = 0;
            cpuAtStart = cpuSeconds();
            residentAtStart = residentMiB();
            stalls.restart();
        }
        if (sinceFirstPacket.isValid() && model.receivedFiles().recent().size() >= expectedFiles) {
            qint64 bytes = 0;
            for (const auto &file : model.receivedFiles().recent())
                bytes += file.size;
            std::printf("received %lld bytes in %lld ms; rebuilds %llu; repaints %llu; cpu %.3f s; "
                        "longest stall %lld ms; resident %.1f MiB at the first packet, peak %.1f MiB\n",
                        static_cast<long long>(bytes), static_cast<long long>(sinceFirstPacket.elapsed()),
                        static_cast<unsigned long long>(model.rebuildCount() - rebuildsAtStart),
                        static_cast<unsigned long long>(counter.paints), cpuSeconds() - cpuAtStart,
                        static_cast<long long>(stalls.longestGapMs()), residentAtStart,
                        peakResidentMiB());
            std::fflush(stdout);
            poll.stop();
            // exit(), not quit(): the figures are taken, nothing is left to ask about.
            QCoreApplication::exit(0);
        }
    });
    poll.start(5);
    return QApplication::exec();
}
