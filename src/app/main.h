#pragma once

#include "app/launch_options.h"

class QApplication;

namespace corvane {

class QuintrelApp;
class WindowControl;

// Entry point of App: mounts the application root into the host's window and
// shows the window, at its final size and place, after the first frame (or,
// started hidden with a tray, leaves it in the tray); then hands over the
// files the launch was given.
QuintrelApp &appMain(QApplication &application, WindowControl &windowControl, LaunchOptions options = {});

} // namespace corvane
