// quintrel: owns the process and the one window, and hands the window to App.

#include "desktop/single_instance.h"
#include "app/main.h"
#include "app/window_control.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Closing the one window quits; it stays hidden until App shows it.
    QApplication::setQuitOnLastWindowClosed(true);
    QWidget window;
    corvane::WindowControl windowControl(window);
    const QString socketPath = corvane::SingleInstance::defaultSocketPath(QCoreApplication::applicationFilePath());
    corvane::SingleInstance instance(socketPath);
    QObject::connect(&instance, &corvane::SingleInstance::activationRequested, &window,
                     [&windowControl] { windowControl.bringToFront(); });
    // Decided once the loop runs, so that a second launch can leave through it
    // with exit code 0 and never shows a window.
    QTimer::singleShot(0, &application, [&] {
        QCoro::connect(instance.claim(), &application, [&](bool first) {
            if (first) {
                corvane::appMain(application, windowControl);
            } else {
                // Said plainly: from a terminal, a launch that only raises another window looks like a failure.
                std::fprintf(stderr, "quintrel: Corvane Receiver already runs in this session (%s); its window was brought to the front.\n",
                             qPrintable(socketPath));
                QCoreApplication::exit(0);
            }
        });
    });
    return QApplication::exec();
}
