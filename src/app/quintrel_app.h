#pragma once

#include "platform/platform.h"

#include <QWidget>

#include <memory>

class QApplication;

namespace corvane {

class Application;
class DesktopFileOpener;
class FileDialogFolderPicker;
class QuitControl;
class ReceivedFileNotifier;
class ReceiverHomePage;
class ToolkitTranslations;
class TrayIcon;
class WindowControl;

// The platform services of a desktop run: system clock and environment,
// QSettings, QProcess, network interfaces with NetworkManager, the native
// folder dialog and the Bluetooth backend.
class SystemPlatform final
{
    Q_DISABLE_COPY_MOVE(SystemPlatform)
public:
    SystemPlatform();
    ~SystemPlatform();
    Platform platform() const;
    FileDialogFolderPicker &folderPicker() const { return *m_folderPicker; }

private:
    struct Services;
    std::unique_ptr<Services> m_services;
    FileDialogFolderPicker *m_folderPicker;
};

// The window's root: applies the theme, starts the application and shows its
// one page in the window; puts the application in the tray where the desktop
// has one, and decides what closing and quitting do.
class QuintrelApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuintrelApp)
public:
    static inline const QString kTitle = QStringLiteral("Corvane Receiver");

    QuintrelApp(QApplication &application, WindowControl &windowControl, QObject *parent = nullptr);
    ~QuintrelApp() override;

    Application &application() const { return *m_application; }
    ReceiverHomePage &page() const { return *m_page; }
    // None where the desktop shows no tray.
    TrayIcon *tray() const { return m_tray; }
    QuitControl &quitControl() const { return *m_quitControl; }

    // Files handed to the application from outside (its command line, a
    // second launch): the window comes forward with them ready to send.
    void openFiles(const QStringList &files);

private:
    std::unique_ptr<SystemPlatform> m_platform;
    std::unique_ptr<Application> m_application;
    ReceiverHomePage *m_page;
    DesktopFileOpener *m_opener;
    ReceivedFileNotifier *m_notifier;
    std::unique_ptr<ToolkitTranslations> m_toolkitTranslations;
    WindowControl &m_windowControl;
    QuitControl *m_quitControl;
    TrayIcon *m_tray = nullptr;
};

} // namespace corvane
