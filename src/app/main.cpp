#include "app/main.h"

#include "app/quintrel_app.h"
#include "app/window_control.h"

#include <QApplication>

namespace corvane {

void appMain(QApplication &application, WindowControl &windowControl)
{
    auto *root = new QuintrelApp(application, windowControl.window(), &application);
    Q_UNUSED(root)
    windowControl.onWindowReady([&windowControl] {
        windowControl.setMinimumSize(QSize(380, 640));
        windowControl.setSize(QSize(420, 760));
        windowControl.centre();
        windowControl.setTitle(QuintrelApp::kTitle);
        windowControl.show();
    });
}

} // namespace corvane
