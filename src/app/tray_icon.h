#pragma once

#include <QObject>

#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;

namespace corvane {

class Application;

// The application in the system tray (StatusNotifierItem, or the legacy tray
// as Qt's fallback): its state in the tooltip and icon, and a menu to show
// the window, switch receiving and the transfer mode, and quit.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)
public:
    explicit TrayIcon(Application &application, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons now.
    static bool isAvailable();

    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon &icon() const { return *m_icon; }
    // A passing desktop message from the tray.
    void showMessage(const QString &title, const QString &text);

Q_SIGNALS:
    void showWindowRequested();
    void quitRequested();

private:
    void update();

    Application &m_application;
    std::unique_ptr<QMenu> m_menu; // a menu has no parent widget here
    QSystemTrayIcon *m_icon;
    QAction *m_showWindow;
    QAction *m_receiving;
    QMenu *m_modeMenu;
    QActionGroup *m_modes;
    QAction *m_standard;
    QAction *m_fast;
    QAction *m_quit;
    std::optional<int> m_iconState; // the state the icon shows
};

} // namespace corvane
