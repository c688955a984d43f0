/*
 * Keeps a tray icon, its tooltip and its context menu in step with the application. The
 * constructor builds the menu once and ties the change signals of receiving, transfer mode,
 * sender, incoming progress and language to one slot, update(), which reads the state afresh and
 * rewrites texts, check marks, icon and tooltip. Menu clicks go the other way: showing the window
 * and quitting leave as signals, while receiving and mode start a coroutine on the matching switch
 * and then call update() again. The icon and tooltip are compared with what is already shown
 * before being set.
 */
#include "app/tray_icon.h"

#include "app/application.h"
#include "app/quintrel_app.h"
#include "core/app_text.h"
#include "services/interface_language.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/receive_switch.h"
#include "services/send/send_job.h"
#include "services/send/sender.h"
#include "services/transfer_mode_switch.h"
#include "ui/theme.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane {

namespace {

// Cast to int when remembered in m_iconState, since the header knows nothing of this enum.
enum class TrayState { Off, Receiving, Transferring };

// The transfer under way, sending first: its share done, 0..1.
std::optional<double> transferProgress(const Application &application)
{
    // A send job wins over an incoming file when both exist, so the percent shown is then the
    // sending one.
    if (const SendJob *job = application.sender().job())
        return job->progress();
    if (application.incoming().fileName())
        return std::clamp(application.incoming().progress(), 0.0, 1.0);
    return std::nullopt;
}

// The application's icon, greyed when receiving is off, with a badge while a
// transfer runs.
QIcon trayIconFor(TrayState state)
{
    constexpr int size = 64;
    const QIcon base = QApplication::windowIcon();
    // The Disabled mode gives the greyed look. The pixmap is null when the application has no
    // window icon, and a plain coloured square then takes its place.
    QPixmap pixmap = base.pixmap(size, size, state == TrayState::Off ? QIcon::Disabled : QIcon::Normal);
    if (pixmap.isNull()) {
        pixmap = QPixmap(size, size);
        pixmap.fill(theme::seedGreen);
    }
    if (state == TrayState::Transferring) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The badge fills the lower right: it starts at 28.8 and is 35.2 wide, ending at 64. The
        // glyph is then 24 pixels (35.2 * 0.7 = 24.64, cut to an int) and is centred in it.
        const QRectF badge(size * 0.45, size * 0.45, size * 0.55, size * 0.55);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(theme::accentBlue);
        painter.drawEllipse(badge);
        const int glyph = static_cast<int>(badge.width() * 0.7);
        painter.drawPixmap(badge.center() - QPointF(glyph / 2.0, glyph / 2.0),
                           theme::icon(QStringLiteral("swap_vert"), Qt::white, glyph).pixmap(glyph, glyph));
    }
    return QIcon(pixmap);
}

} // namespace

// The actions are made in member order, which is also their order in the menu. Quit starts as null
// because it can be added only after the separator it stands below. Texts stay empty until
// update() fills them in.
TrayIcon::TrayIcon(Application &application, QObject *parent)
    : QObject(parent)
    , m_application(application)
    , m_menu(std::make_unique<QMenu>())
    , m_icon(new QSystemTrayIcon(this))
    , m_showWindow(m_menu->addAction(QString()))
    , m_receiving(m_menu->addAction(QString()))
    , m_modeMenu(m_menu->addMenu(QString()))
    , m_modes(new QActionGroup(this))
    , m_standard(m_modeMenu->addAction(QString()))
    , m_fast(m_modeMenu->addAction(QString()))
    , m_quit(nullptr)
{
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString());
    m_receiving->setCheckable(true);
    m_standard->setCheckable(true);
    m_fast->setCheckable(true);
    // An action group is exclusive by default, so checking one mode unchecks the other.
    m_modes->addAction(m_standard);
    m_modes->addAction(m_fast);
    m_icon->setContextMenu(m_menu.get());

    connect(m_showWindow, &QAction::triggered, this, &TrayIcon::showWindowRequested);
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    // A click on the icon itself shows the window, as on every desktop's tray.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT showWindowRequested();
    });
    // The triggered signal comes from a user's choice and not from setChecked(), so update() can
    // set the mark without starting or stopping anything.
    connect(m_receiving, &QAction::triggered, this, [this](bool on) {
        ReceiveSwitch &receiving = m_application.receiving();
        if (on == receiving.isReceiving())
            return;
        QCoro::Task<> change = on ? receiving.start() : receiving.stop();
        // The task is left to run by itself and its end needs no handling here: the switch's
        // changed signal brings the result to update().
        QCoro::connect(std::move(change), this, [] {});
        update(); // the mark follows the switch, not the click
    });
    const auto choose = [this](TransferMode mode) {
        QCoro::connect(m_application.mode().choose(mode), this, [] {});
        update();
    };
    connect(m_standard, &QAction::triggered, this, [choose] { choose(TransferMode::Standard); });
    connect(m_fast, &QAction::triggered, this, [choose] { choose(TransferMode::Fast); });

    connect(&m_application.receiving(), &ReceiveSwitch::changed, this, &TrayIcon::update);
    connect(&m_application.mode(), &TransferModeSwitch::changed, this, &TrayIcon::update);
    connect(&m_application.sender(), &Sender::changed, this, &TrayIcon::update);
    connect(&m_application.incoming(), &IncomingProgress::changed, this, &TrayIcon::update);
    connect(&m_application.language(), &InterfaceLanguage::changed, this, &TrayIcon::update);
    // The first update gives the icon its picture and the menu its texts before the icon appears.
    update();
    m_icon->show();
}

// Defined here, where QMenu is a complete type, as the unique_ptr needs to delete it; the header
// only declares the class.
TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::showMessage(const QString &title, const QString &text)
{
    m_icon->showMessage(title, text, m_icon->icon());
}

void TrayIcon::update()
{
    const AppText text = m_application.language().text();
    const bool receiving = m_application.receiving().isReceiving();
    const std::optional<double> progress = transferProgress(m_application);

    m_showWindow->setText(text(QStringLiteral("trayShowWindow")));
    m_receiving->setText(text(QStringLiteral("pcReceiving")));
    m_receiving->setChecked(receiving);
    // No second click can get in while a start is still under way.
    m_receiving->setEnabled(!m_application.receiving().isStarting());
    m_modeMenu->setTitle(text(QStringLiteral("transferModeMenu")));
    m_standard->setText(text(QStringLiteral("standardBluetooth")));
    m_fast->setText(text(QStringLiteral("fastWifi")));
    m_standard->setChecked(!m_application.mode().isFast());
    m_fast->setChecked(m_application.mode().isFast());
    m_quit->setText(text(QStringLiteral("quitApp")));

    TrayState state = receiving ? TrayState::Receiving : TrayState::Off;
    QString status = text(receiving ? QStringLiteral("trayReceiving") : QStringLiteral("trayOff"));
    // A transfer overrides the receiving state, so sending with receiving off still shows the
    // badge and not the grey icon.
    if (progress) {
        state = TrayState::Transferring;
        // Rounded down, so 0.996 reads 99 and 100 appears only when the whole is done.
        const int percent = static_cast<int>(std::floor(*progress * 100.0));
        status = text(QStringLiteral("trayTransfer"), {{QStringLiteral("percent"), QString::number(percent)}});
    }
    // The icon is redrawn only when its state changes: each new icon is a D-Bus update.
    if (!m_iconState || *m_iconState != static_cast<int>(state)) {
        m_iconState = static_cast<int>(state);
        m_icon->setIcon(trayIconFor(state));
    }
    // Progress arrives with every packet; the panel hears of a new percent only.
    const QString toolTip = QuintrelApp::kTitle + QStringLiteral(": ") + status;
    // Shares of 0.412 and 0.418 both give 41 and thus the same text, so the second sets nothing.
    if (m_icon->toolTip() != toolTip)
        m_icon->setToolTip(toolTip);
}

} // namespace corvane
