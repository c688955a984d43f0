#pragma once

class QApplication;

namespace corvane {

class WindowControl;

// Entry point of App: mounts the application root into the host's window and
// shows the window, at its final size and place, after the first frame.
void appMain(QApplication &application, WindowControl &windowControl);

} // namespace corvane
