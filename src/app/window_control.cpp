/*
 * Sizes, places and shows one window it does not own, held through a QPointer that turns null when
 * the window is destroyed. The ready flag, set by show() or leaveHidden(), decides whether
 * bringToFront() may reveal a hidden window.
 */
#include "app/window_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace corvane {

WindowControl::WindowControl(QWidget &window)
    : m_window(&window)
{
}

void WindowControl::onWindowReady(std::function<void()> callback)
{
    // Once the event loop runs, the content is laid out; rendering it once
    // off screen is its first frame, made before anything becomes visible.
    QTimer::singleShot(0, m_window, [window = m_window, callback = std::move(callback)] {
        if (!window)
            return;
        window->ensurePolished();
        window->grab();
        callback();
    });
}

void WindowControl::setMinimumSize(QSize size)
{
    m_window->setMinimumSize(size);
}

void WindowControl::setSize(QSize size)
{
    m_window->resize(size);
}

void WindowControl::centre()
{
    // Uses the window's current size, so set the size first. An 800 x 600 window on a free area of
    // 1920 x 1040 at the origin lands at (560, 220).
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), m_window->size());
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void WindowControl::setTitle(const QString &title)
{
    m_window->setWindowTitle(title);
}

void WindowControl::show()
{
    m_ready = true;
    m_window->show();
}

void WindowControl::leaveHidden()
{
    m_ready = true;
}

void WindowControl::bringToFront()
{
    if (!m_window || (!m_ready && !m_window->isVisible()))
        return;
    m_window->show();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
}

} // namespace corvane
