// Runs the upload receiver with the real platform services and nothing else,
// so that a benchmark can drive it with an HTTP client and watch this
// process's memory.
//
// Usage: corvane-upload-bench TOKEN
// Prints the listening port on its own line, then serves until stdin closes;
// then prints the longest stall of its event loop from the first upload on.
// The upload token is the one given, so the caller can authenticate without
// the token ever being printed.

#include "common/stall_meter.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/preferences.h"
#include "platform/system_network_info.h"
#include "services/activity_log.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/received_files.h"
#include "services/receive/upload_receiver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <unistd.h>

using namespace corvane;

namespace {

QCoro::Task<> start(Settings *settings, SaveFolder *saveFolder, UploadReceiver *uploads, QString token)
{
    co_await settings->open();
    saveFolder->want(settings->saveFolder());
    const QString folder = co_await saveFolder->load(settings->saveFolder());
    saveFolder->settle(folder);
    co_await uploads->ensureServer();
    if (!uploads->endpoint()) {
        std::fprintf(stderr, "upload server did not start\n");
        QCoreApplication::exit(1);
        co_return;
    }
    uploads->useToken(token);
    std::printf("%d\n", uploads->endpoint()->port());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-upload-bench TOKEN\n");
        return 2;
    }
    SystemClock clock;
    SystemEnvironment environment;
    SettingsPreferencesStore preferences;
    SystemNetworkInfo network;
    Settings settings(preferences);
    // Only what fast receiving needs: the save folder, the list it refreshes,
    // the display and list of received files, and the log.
    ActivityLog log(clock);
    SaveFolder saveFolder(settings, environment, clock, log);
    FolderFiles folderFiles(saveFolder);
    IncomingProgress incoming;
    ReceivedFiles received;
    UploadReceiver uploads(network, saveFolder, incoming, received, folderFiles, log, clock);
    start(&settings, &saveFolder, &uploads, QString::fromLocal8Bit(argv[1]));

    corvane::tools::StallMeter stalls;
    bool uploading = false;
    QObject::connect(&incoming, &IncomingProgress::changed, [&] {
        if (!uploading) {
            uploading = true;
            stalls.restart();
        }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    const int status = application.exec();
    std::printf("longest stall %lld ms\n", static_cast<long long>(stalls.longestGapMs()));
    return status;
}
