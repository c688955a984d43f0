/*
 * Assembles the desktop run in one constructor: the system's services go into Application, its
 * page goes into the host's window, and notifier, file opener, translations, tray and quit control
 * are joined to them by signals. The application is started last, when its listeners are
 * connected. After that, files from outside enter through openFiles(), and closing or quitting
 * goes through the quit control.
 */
#include "app/quintrel_app.h"

#include "app/application.h"
#include "app/file_dialog_folder_picker.h"
#include "app/quit_control.h"
#include "app/tray_icon.h"
#include "app/window_control.h"
#include "core/application_id.h"
#include "desktop/desktop_file_opener.h"
#include "desktop/received_file_notifier.h"
#include "desktop/toolkit_translations.h"
#include "platform/bluez/bluez_roles.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/system_network_info.h"
#include "services/interface_language.h"
#include "ui/receiver_home_page.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QVBoxLayout>

namespace corvane {

// Holds the concrete services by value behind one pointer, so their addresses stay the same for as
// long as SystemPlatform lives.
struct SystemPlatform::Services
{
    SystemClock clock;
    SystemEnvironment environment;
    SettingsPreferencesStore preferences;
    QProcessRunner processes;
    SystemNetworkInfo network;
    FileDialogFolderPicker folderPicker;
};

SystemPlatform::SystemPlatform()
    : m_services(std::make_unique<Services>())
    , m_folderPicker(&m_services->folderPicker)
{
}

SystemPlatform::~SystemPlatform() = default;

// The result only borrows the services, so it must not be used after this object is gone. The
// Bluetooth roles are passed as functions, and neither is created here.
Platform SystemPlatform::platform() const
{
    Platform result;
    result.clock = &m_services->clock;
    result.environment = &m_services->environment;
    result.preferences = &m_services->preferences;
    result.processes = &m_services->processes;
    result.network = &m_services->network;
    result.folderPicker = &m_services->folderPicker;
    result.createCentral = createBluezCentral;
    result.createPeripheral = [] { return createBluezPeripheral(); };
    return result;
}

QuintrelApp::QuintrelApp(QApplication &application, WindowControl &windowControl, QObject *parent)
    : QObject(parent)
    , m_platform(std::make_unique<SystemPlatform>())
    , m_application(std::make_unique<Application>(m_platform->platform()))
    , m_windowControl(windowControl)
{
    QWidget &window = windowControl.window();
    QApplication::setApplicationName(kTitle);
    QApplication::setApplicationDisplayName(kTitle);
    // The desktop matches the window to the installed entry and icon by this id.
    const QString id = QLatin1String(kApplicationId);
    QGuiApplication::setDesktopFileName(id);
    // An icon from the installed theme wins; the built-in logo serves where the theme has none.
    QApplication::setWindowIcon(QIcon::fromTheme(id, QIcon(QStringLiteral(":/assets/images/logo.png"))));
    theme::apply(application);

    // A widget takes only one layout, so one that the host has already set is reused.
    auto *layout = window.layout() ? window.layout() : new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new ReceiverHomePage(*m_application, &window);
    layout->addWidget(m_page);
    // The picker was built before it knew the window; without this its dialogs would open with no
    // parent.
    m_platform->folderPicker().setParentWindow(&window);

    // Received files are announced on the desktop and can be opened from there or from the list.
    m_opener = new DesktopFileOpener(QDBusConnection::sessionBus(), this);
    m_notifier = new ReceivedFileNotifier(QDBusConnection::sessionBus(), *m_opener, ReceivedFileNotifier::kBatchWindow, this);
    // Only files received in full are announced one by one. Sent files pass through the same
    // signal and are left out, as each send run gets one notice below. The text is fetched per
    // event, so it follows the language in force then.
    connect(m_application.get(), &Application::transferFinished, m_notifier, [this](const TransferEvent &event) {
        if (event.direction == TransferDirection::Received && event.result == TransferResult::Done)
            m_notifier->notify(ReceivedFile{event.fileName, event.size, event.savedPath}, m_application->language().text());
    });
    connect(m_application.get(), &Application::sendRunFinished, m_notifier,
            [this](const SendRunEnding &ending) { m_notifier->notifySendRun(ending, m_application->language().text()); });

    // Qt's own dialogs and buttons speak the interface language, from the start and after each change.
    const InterfaceLanguage &language = m_application->language();
    m_toolkitTranslations = std::make_unique<ToolkitTranslations>();
    m_toolkitTranslations->apply(languageCode(language.language()));
    connect(&language, &InterfaceLanguage::changed, this,
            [this, &language] { m_toolkitTranslations->apply(languageCode(language.language())); });
    connect(m_page, &ReceiverHomePage::openFileRequested, m_opener, &DesktopFileOpener::open);
    connect(m_page, &ReceiverHomePage::showInFolderRequested, m_opener, &DesktopFileOpener::showInFolder);

    // Closing the window hides it into the tray where there is one; quitting
    // stops what runs before the application ends.
    m_quitControl = new QuitControl(*m_application, windowControl, this);
    // exit(), not quit(): Qt's quit closes the windows first, and closing the
    // window comes back here as a request to quit, round and round.
    connect(m_quitControl, &QuitControl::quitApproved, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // Asked once, at launch: where no tray is available now, m_tray stays null and closing the
    // window is a request to quit.
    if (TrayIcon::isAvailable()) {
        m_tray = new TrayIcon(*m_application, this);
        m_quitControl->setTray(m_tray);
        connect(m_tray, &TrayIcon::showWindowRequested, this, [this] { m_windowControl.bringToFront(); });
        connect(m_tray, &TrayIcon::quitRequested, m_quitControl, &QuitControl::requestQuit);
    }
    // Tied to the end of the event loop, not to quitApproved, so the services stop whichever way
    // the loop is told to exit.
    connect(&application, &QCoreApplication::aboutToQuit, m_application.get(), &Application::shutdown);
    // Must stay last: part of start() runs before it returns, and signals sent before the
    // connections above would be lost.
    m_application->start();
}

// Members go in reverse order, so the application is destroyed before the platform whose services
// it borrows.
QuintrelApp::~QuintrelApp() = default;

void QuintrelApp::openFiles(const QStringList &files)
{
    m_windowControl.bringToFront();
    m_page->sendFiles(files);
}

} // namespace corvane
