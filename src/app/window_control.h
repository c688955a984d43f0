#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvane {

// Control of the host's one window: it stays hidden until the application
// asks to show it, and the window-ready callback runs once the first frame of
// the content has been rendered.
class WindowControl final
{
public:
    explicit WindowControl(QWidget &window);

    QWidget &window() const { return *m_window; }

    // Runs callback once, after the first frame.
    void onWindowReady(std::function<void()> callback);
    void setMinimumSize(QSize size);
    void setSize(QSize size);
    void centre();
    void setTitle(const QString &title);
    void show();
    // The window is ready but stays hidden (started into the tray) until
    // brought to the front.
    void leaveHidden();
    // Shows the window on top and active (a second launch or the tray asked
    // for it); a window not yet ready is left to the window-ready callback.
    void bringToFront();

private:
    QPointer<QWidget> m_window;
    bool m_ready = false;
};

} // namespace corvane
