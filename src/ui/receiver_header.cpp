/*
 * Draws the header row: logo, title block, language menu and three icon buttons.
 * ReceiverHeader::update() copies a set of inputs into the widgets and passes the language on to
 * LanguageMenu::update(). Choices go the other way as signals, and neither the language menu nor
 * the receive toggle counts a click as done: the shown state follows the next update.
 */
#include "ui/receiver_header.h"

#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int kButtonSize = 34;
constexpr int kIconSize = 19;

// Paints at twice the logical size for sharp output on dense screens. With the device pixel ratio
// set before the painter starts, drawing stays in logical units: size 34 gives a pixmap of 68 by
// 68 pixels, drawn on as 34 by 34.
QPixmap roundedLogo(int size)
{
    const QPixmap source(QStringLiteral(":/assets/images/logo.png"));
    QPixmap result(size * 2, size * 2);
    result.setDevicePixelRatio(2.0);
    // A new pixmap has undefined content, and the corners outside the clip are never painted, so
    // they must be cleared first.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 8, 8);
    painter.setClipPath(clip);
    painter.drawPixmap(QRect(0, 0, size, size), source);
    return result;
}

} // namespace

LanguageMenu::LanguageMenu(QWidget *parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
{
    // The menu opens on the press itself, as the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(theme::icon(QStringLiteral("language"), theme::ink, 18));
    setIconSize(QSize(18, 18));
    setFixedHeight(kButtonSize);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; background: white; padding: 0 4px;"
                                 " font-weight: bold; } QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(theme::css(theme::panelBorder)));
    auto *group = new QActionGroup(m_menu);
    // At most one language is checked, and choosing the checked one again does not uncheck it.
    group->setExclusive(true);
    for (const LanguageOption &option : languageOptions()) {
        QAction *action = m_menu->addAction(option.label);
        action->setCheckable(true);
        action->setData(static_cast<int>(option.language));
        group->addAction(action);
        // The language is captured by value, because option is gone after the loop. triggered
        // comes from a user's choice and not from setChecked(), so update() does not emit
        // languageChosen.
        connect(action, &QAction::triggered, this, [this, language = option.language] { Q_EMIT languageChosen(language); });
    }
    setMenu(m_menu);
    // Highlights the current language each time the menu opens, so the arrow keys start from it.
    // m_language is the value last given to update().
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : m_menu->actions()) {
            if (action->data().toInt() == static_cast<int>(m_language))
                m_menu->setActiveAction(action);
        }
    });
}

void LanguageMenu::update(Language language, const AppText &text)
{
    m_language = language;
    const LanguageOption &current = languageOption(language);
    setText(current.shortLabel);
    setToolTip(text(QStringLiteral("language")));
    setAccessibleName(text(QStringLiteral("language")));
    // Compares with the language of the option found, so the check mark and the short label come
    // from the same entry.
    for (QAction *action : m_menu->actions())
        action->setChecked(action->data().toInt() == static_cast<int>(current.language));
}

ReceiverHeader::ReceiverHeader(QWidget *parent)
    : QWidget(parent)
    , m_logo(new QLabel(this))
    , m_title(new ElidedLabel(this))
    , m_subtitle(new QLabel(this))
    , m_status(new StatusText(this))
    , m_languageMenu(new LanguageMenu(this))
    , m_receiveToggle(new IconButton(QStringLiteral("bluetooth_disabled"), kButtonSize, kIconSize, this))
    , m_settingsButton(new IconButton(QStringLiteral("settings"), kButtonSize, kIconSize, this))
    , m_refreshButton(new IconButton(QStringLiteral("refresh"), kButtonSize, kIconSize, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    m_logo->setPixmap(roundedLogo(34));
    m_logo->setFixedSize(34, 34);
    // The logo is a picture without text, so screen readers need a name for it.
    m_logo->setAccessibleName(QStringLiteral("Corvane Receiver"));
    layout->addWidget(m_logo);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title->setFullText(QStringLiteral("Corvane Receiver"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.05);
    m_title->setFont(titleFont);
    titles->addWidget(m_title);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    // The subtitle wraps rather than losing its end, and the Bluetooth status
    // sits under it: beside the buttons it would squeeze the title at 420 px.
    m_subtitle->setWordWrap(true);
    // Plain text stops Qt from guessing at markup in the translated string.
    m_subtitle->setTextFormat(Qt::PlainText);
    titles->addWidget(m_subtitle);

    // A copy of the small font, so making it bold leaves the subtitle as it is.
    QFont statusFont = small;
    statusFont.setBold(true);
    m_status->setFont(statusFont);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::errorRed)));
    titles->addWidget(m_status);
    // The titles take the width that the fixed-size buttons leave.
    layout->addLayout(titles, 1);

    layout->addWidget(m_languageMenu);
    layout->addWidget(m_receiveToggle);
    layout->addWidget(m_settingsButton);
    m_refreshButton->setIconColor(theme::ink);
    layout->addWidget(m_refreshButton);

    // Qt flips the check before clicked arrives, and the handler below flips it back. Other
    // listeners to clicked must use its argument, which still holds the wanted state, and not
    // isChecked().
    m_receiveToggle->setCheckable(true);
    // The check shows the state; a press only asks for a change.
    connect(m_receiveToggle, &QAbstractButton::clicked, this, [this](bool checked) { m_receiveToggle->setChecked(!checked); });
}

QLabel *ReceiverHeader::statusLabel() const
{
    // Converting to the base pointer needs the full definition of StatusText; a forward
    // declaration is not enough.
    return m_status;
}

void ReceiverHeader::update(const Inputs &inputs, const AppText &text)
{
    m_subtitle->setText(text(QStringLiteral("subtitle")));
    m_status->setStatus(inputs.bluetoothStatusText);
    // The text is set in either case, but it is seen only while Bluetooth is off.
    m_status->setVisible(!inputs.bluetoothOn);
    m_languageMenu->update(inputs.language, text);

    m_receiveToggle->setIconName(inputs.receiving ? QStringLiteral("bluetooth") : QStringLiteral("bluetooth_disabled"));
    // Bluetooth being off outranks receiving in the colour, while the icon's shape follows
    // receiving alone. With receiving set and Bluetooth off, the connected icon appears in red.
    m_receiveToggle->setIconColor(!inputs.bluetoothOn ? theme::errorRed
                                  : inputs.receiving ? theme::accentBlue
                                                     : theme::mutedGrey);
    // The tooltip follows receiving, not the adapter's state, whatever the text keys suggest.
    m_receiveToggle->setToolTip(text(inputs.receiving ? QStringLiteral("bluetoothOn") : QStringLiteral("bluetoothOff")));
    // The name is the same in both states; the checked state tells a screen reader whether
    // receiving is on.
    if (const QString name = text(QStringLiteral("pcReceiving")); m_receiveToggle->accessibleName() != name)
        m_receiveToggle->setAccessibleName(name);
    // This is where the toggle really changes. setChecked() emits no clicked, so the handler that
    // flips it back does not run.
    m_receiveToggle->setChecked(inputs.receiving);
    // Locked while a start or stop is under way, so no second request can come from the button.
    m_receiveToggle->setEnabled(!inputs.startingOrStopping);

    m_settingsButton->setIconColor(inputs.bluetoothOn ? theme::accentBlue : theme::errorRed);
    m_settingsButton->setToolTipText(text(QStringLiteral("bluetoothSettings")));
    m_refreshButton->setToolTipText(text(QStringLiteral("refreshStatus")));
}

} // namespace corvane
