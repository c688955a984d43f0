/*
 * Creates the root at once, but leaves size, place, title and visibility to a callback for when
 * the window is ready.
 */
#include "app/main.h"

#include "app/quintrel_app.h"
#include "app/window_control.h"

#include <QApplication>

namespace corvane {

QuintrelApp &appMain(QApplication &application, WindowControl &windowControl, LaunchOptions options)
{
    // The QApplication owns it as parent, so the returned reference outlives this call.
    auto *root = new QuintrelApp(application, windowControl, &application);
    windowControl.onWindowReady([&windowControl, root, options = std::move(options)] {
        windowControl.setMinimumSize(QSize(380, 640));
        windowControl.setSize(QSize(420, 760));
        windowControl.centre();
        windowControl.setTitle(QuintrelApp::kTitle);
        // Without a tray a hidden window could not be reached: it shows.
        if (options.hidden && root->tray())
            windowControl.leaveHidden();
        else
            windowControl.show();
        // openFiles() brings the window forward, so a launch with --hidden and files still shows
        // it.
        if (!options.files.isEmpty())
            root->openFiles(options.files);
    });
    return *root;
}

} // namespace corvane
