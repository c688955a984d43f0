#pragma once

#include "platform/platform.h"

#include <QWidget>

#include <memory>

class QApplication;

namespace corvane {

class Application;
class DesktopFileOpener;
class FileDialogFolderPicker;
class ReceivedFileNotifier;
class ReceiverHomePage;
class ToolkitTranslations;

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
// one page in the window.
class QuintrelApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuintrelApp)
public:
    static inline const QString kTitle = QStringLiteral("Corvane Receiver");

    QuintrelApp(QApplication &application, QWidget &window, QObject *parent = nullptr);
    ~QuintrelApp() override;

    Application &application() const { return *m_application; }
    ReceiverHomePage &page() const { return *m_page; }

private:
    std::unique_ptr<SystemPlatform> m_platform;
    std::unique_ptr<Application> m_application;
    ReceiverHomePage *m_page;
    DesktopFileOpener *m_opener;
    ReceivedFileNotifier *m_notifier;
    std::unique_ptr<ToolkitTranslations> m_toolkitTranslations;
};

} // namespace corvane
