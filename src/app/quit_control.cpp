#include "app/quit_control.h"

#include "app/application.h"
#include "app/quintrel_app.h"
#include "app/tray_icon.h"
#include "app/window_control.h"
#include "core/app_text.h"
#include "platform/async.h"
#include "services/activity_log.h"
#include "services/interface_language.h"
#include "services/receive/incoming_progress.h"
#include "services/send/sender.h"
#include "services/stored_setting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>

#include <memory>


namespace corvane {

QuitControl::QuitControl(Application &application, WindowControl &windowControl, QObject *parent)
    : QObject(parent)
    , m_application(application)
    , m_windowControl(windowControl)
{
    // Every way out goes through here: a window closed is not by itself the end.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QWidget &window = m_windowControl.window();
    window.installEventFilter(this);
    // Ctrl+Q on every desktop, whatever its own key scheme says.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QuitControl::requestQuit);
}

QuitControl::~QuitControl() = default;

QMessageBox *QuitControl::confirmation() const
{
    return m_confirmation;
}

void QuitControl::setTray(TrayIcon *tray)
{
    m_tray = tray;
}

bool QuitControl::hasTray() const
{
    return m_tray && m_tray->icon().isVisible() && TrayIcon::isAvailable();
}

bool QuitControl::isTransferring() const
{
    return m_application.sender().isSending() || m_application.incoming().fileName().has_value();
}

bool QuitControl::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the window's own teardown passes through here after the
    // window control it was handed with may have gone.
    if (event->type() != QEvent::Close || watched != &m_windowControl.window())
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (hasTray())
        hideToTray();
    else
        requestQuit();
    return true;
}

void QuitControl::hideToTray()
{
    m_windowControl.window().hide();
    Settings &settings = m_application.settings();
    if (settings.backgroundNoticeShown())
        return;
    const AppText text = m_application.language().text();
    m_tray->showMessage(QuintrelApp::kTitle, text(QStringLiteral("runsInBackground")));
    QCoro::connect(storeOrLog(settings.setBackgroundNoticeShown(), &m_application.log()), this, [] {});
}

void QuitControl::requestQuit()
{
    if (m_confirmation) { // asked already: bring the question forward
        m_windowControl.bringToFront();
        m_confirmation->raise();
        m_confirmation->activateWindow();
        return;
    }
    if (!isTransferring()) {
        Q_EMIT quitApproved();
        return;
    }
    QCoro::connect(confirmAndQuit(), this, [] {});
}

QCoro::Task<> QuitControl::confirmAndQuit()
{
    // The question sits on the window: a window in the tray comes back for it.
    m_windowControl.bringToFront();
    const AppText text = m_application.language().text();
    auto *box = new QMessageBox(QMessageBox::Question, QuintrelApp::kTitle,
                                text(QStringLiteral("quitDuringTransfer")), QMessageBox::NoButton, &m_windowControl.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *quit = box->addButton(text(QStringLiteral("quitApp")), QMessageBox::AcceptRole);
    QPushButton *keep = box->addButton(text(QStringLiteral("keepRunning")), QMessageBox::RejectRole);
    quit->setAccessibleName(quit->text());
    keep->setAccessibleName(keep->text());
    // Enter keeps the transfer: cutting it takes a deliberate choice.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    m_confirmation = box;
    // Read when the answer is given: the box is gone by the time the wait ends.
    auto quitChosen = std::make_shared<bool>(false);
    connect(box, &QMessageBox::buttonClicked, box, [quit, quitChosen](QAbstractButton *button) { *quitChosen = button == quit; });
    const QPointer<QuitControl> self(this);
    box->open();
    QDialog *dialog = box;
    co_await nextSignal(dialog, &QDialog::finished);
    if (!self)
        co_return;
    m_confirmation = nullptr;
    if (*quitChosen)
        Q_EMIT quitApproved();
}

} // namespace corvane
