// quintrel: owns the process and the one window, and hands the window to App.

#include "desktop/single_instance.h"
#include "app/launch_options.h"
#include "app/main.h"
#include "app/quintrel_app.h"
#include "app/window_control.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Closing the one window quits unless App keeps it in a tray; it stays hidden until App shows it.
    QApplication::setQuitOnLastWindowClosed(true);
    QWidget window;
    corvane::WindowControl windowControl(window);
    const corvane::LaunchOptions options = corvane::parseLaunchOptions(QCoreApplication::arguments(), QDir::currentPath());
    const QString socketPath = corvane::SingleInstance::defaultSocketPath(QCoreApplication::applicationFilePath());
    corvane::SingleInstance instance(socketPath);
    // Decided once the loop runs, so that a second launch can leave through it
    // with exit code 0 and never shows a window.
    QTimer::singleShot(0, &application, [&] {
        QCoro::connect(instance.claim(options.files), &application, [&](bool first) {
            if (first) {
                corvane::QuintrelApp &root = corvane::appMain(application, windowControl, options);
                // A later launch: the window comes forward, with its files if it had any.
                QObject::connect(&instance, &corvane::SingleInstance::activationRequested, &root, [&root, &windowControl](const QStringList &files) {
                    if (files.isEmpty())
                        windowControl.bringToFront();
                    else
                        root.openFiles(files);
                });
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
