// quintrel: owns the process and the one window, and hands the window to App.

#include "main.h"
#include "window_control.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Closing the one window quits; it stays hidden until App shows it.
    QApplication::setQuitOnLastWindowClosed(true);
    QWidget window;
    corvane::WindowControl windowControl(window);
    corvane::appMain(application, windowControl);
    return QApplication::exec();
}
