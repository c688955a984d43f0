// Runs the page state's upload server with the real platform services and
// nothing else, so that a benchmark can drive it with an HTTP client and
// watch this process's memory.
//
// Usage: corvane-upload-bench TOKEN
// Prints the listening port on its own line, then serves until stdin closes.
// The upload token is the one given, so the caller can authenticate without
// the token ever being printed.

#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/preferences.h"
#include "platform/system_network_info.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <unistd.h>

using namespace corvane;

namespace {

QCoro::Task<> start(ReceiverHomePageState *state, QString token)
{
    co_await state->setTransferMode(QStringLiteral("fast"));
    if (!state->wifiUploadUri) {
        std::fprintf(stderr, "upload server did not start\n");
        QCoreApplication::exit(1);
        co_return;
    }
    state->wifiToken = token;
    std::printf("%d\n", state->wifiUploadUri->port());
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
    Platform platform;
    platform.clock = &clock;
    platform.environment = &environment;
    platform.preferences = &preferences;
    platform.network = &network;

    auto *state = new ReceiverHomePageState(platform, &application);
    state->initState();
    const QString token = QString::fromLocal8Bit(argv[1]);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!state->saveFolderPath || state->isRefreshingWifi)
            return;
        poll.stop();
        start(state, token);
    });
    poll.start(10);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return application.exec();
}
