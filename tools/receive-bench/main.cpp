// Runs the application as quintrel does (offscreen under the bench) and
// reports, once FILES files have been received: the page's rebuilds, its
// repaints, the process's CPU time and the time since the first packet.
//
//   corvane-receive-bench FILES

#include "main.h"
#include "pages/receiver_home_page/receiver_home_page.h"
#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "window_control.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    QApplication application(argc, argv);
    const int expectedFiles = argc > 1 ? std::atoi(argv[1]) : 1;
    QWidget window;
    corvane::WindowControl control(window);
    corvane::appMain(application, control);

    PaintCounter counter;
    QElapsedTimer sinceFirstPacket;
    quint64 rebuildsAtStart = 0;
    double cpuAtStart = 0;
    bool announced = false;

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *page = window.findChild<corvane::ReceiverHomePage *>();
        if (!page)
            return;
        const corvane::ReceiverHomePageState &state = page->state();
        if (!announced && state.isReceiving) {
            announced = true;
            application.installEventFilter(&counter);
            std::printf("receiving %s\n", qPrintable(state.receiverDeviceName));
            std::fflush(stdout);
        }
        if (announced && !sinceFirstPacket.isValid() && state.incomingFileName) {
            sinceFirstPacket.start();
            rebuildsAtStart = state.rebuildCount();
            counter.paints = 0;
            cpuAtStart = cpuSeconds();
        }
        if (sinceFirstPacket.isValid() && state.receivedFiles.size() >= expectedFiles) {
            qint64 bytes = 0;
            for (const auto &file : state.receivedFiles)
                bytes += file.size;
            std::printf("received %lld bytes in %lld ms; rebuilds %llu; repaints %llu; cpu %.3f s\n",
                        static_cast<long long>(bytes), static_cast<long long>(sinceFirstPacket.elapsed()),
                        static_cast<unsigned long long>(state.rebuildCount() - rebuildsAtStart),
                        static_cast<unsigned long long>(counter.paints), cpuSeconds() - cpuAtStart);
            std::fflush(stdout);
            application.quit();
        }
    });
    poll.start(5);
    return QApplication::exec();
}
