/*
 * Holds the small widgets that several screens are built from: panels, labels, icon buttons, a
 * list container and a switch. Many setters compare with the stored value first and return early,
 * which spares redrawing icons and repeating announcements. Where text is shortened for display,
 * the full text is kept apart, in a field or in the accessible name, and is what text getters
 * return. Panels and icon buttons only set a property here; the application style sheet in the
 * theme draws their frames by it.
 */
#include "ui/shared_widgets.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Qt asks each installed factory in turn by class name; null leaves the object to the others. The
// string must match the class with its namespace, so renaming either one loses the role without a
// compile error.
QAccessibleInterface *statusTextAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("corvane::StatusText") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StatusBar);
    return nullptr;
}

QAccessibleInterface *itemListAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("corvane::ItemList") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::List);
    return nullptr;
}

} // namespace

StatusText::StatusText(QWidget *parent)
    : QLabel(parent)
{
    // A static initialised by a lambda runs once, so the factory is installed with the first
    // instance and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(statusTextAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    setTextFormat(Qt::PlainText);
}

void StatusText::setStatus(const QString &text)
{
    // The parameter hides the method of the same name, hence the qualified call. Returning here
    // keeps an unchanged status from being announced again.
    if (text == QLabel::text())
        return;
    setText(text);
    setAccessibleName(text); // a name change is what assistive technology announces
}

CompactPanel::CompactPanel(int spacing, QWidget *parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    // Matched by the QFrame[panel="true"] rule of the theme's style sheet. The spacing argument
    // sets the outer margins only; the gap between children is a fixed 8.
    setProperty("panel", true);
    m_layout->setContentsMargins(spacing, spacing, spacing, spacing);
    m_layout->setSpacing(8);
}

ElidedLabel::ElidedLabel(QWidget *parent, Elision elision)
    : QLabel(parent)
    , m_elision(elision)
{
    // The ignored width policy lets the layout choose the width regardless of the text. Without
    // it, each shortened text would change the size hint and so the width it was shortened to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text)
{
    // An unchanged text is skipped only while something is on show; a label that is still empty is
    // worked out again.
    if (text == m_fullText && !QLabel::text().isEmpty())
        return;
    m_fullText = text;
    setAccessibleName(text);
    setToolTip(text);
    updateElision();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the label below its text; the height stays that of a line.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateElision();
}

void ElidedLabel::updateElision()
{
    // Always starts from the full text, so a label that widens again gets back what was cut.
    setText(elide(m_fullText, m_elision, fontMetrics(), std::max(0, width())));
}

QLabel *iconLabel(const QString &iconName, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(theme::icon(iconName, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

bool isContextMenuKey(const QKeyEvent &event)
{
    // The modifiers are compared as a whole, so Ctrl+Shift+F10 does not count.
    return event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier;
}

ItemList::ItemList(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    static const bool accessible = [] {
        QAccessible::installFactory(itemListAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

void ItemList::addItem(QWidget *item)
{
    m_layout->addWidget(item);
}

StatusLine::StatusLine(const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_iconName(iconName)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_icon->setFixedSize(22, 22);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

// Error wins over active. The full text lives in the label's accessible name, because the visible
// text may be shortened; text() and the comparison below both read it from there.
void StatusLine::update(const QString &text, bool active, bool error)
{
    const QColor color = error ? theme::errorRed : active ? theme::accentBlue : theme::mutedGrey;
    // The stored colour is invalid at first and equals none of the three, so the first call gets
    // past this even with an empty text and sets the icon.
    if (text == m_text->accessibleName() && color == m_color)
        return;
    const bool recolour = color != m_color;
    m_color = color;
    if (recolour) {
        m_icon->setPixmap(theme::icon(m_iconName, color, 22).pixmap(22, 22));
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
    }
    // Two lines at most: cut what is left with an ellipsis.
    const QFontMetrics metrics(m_text->font());
    // Before the first layout the label's width says little, so at least 120 is assumed.
    const int width = std::max(120, m_text->width());
    QString shown = text;
    // The text is measured wrapped, in a box tall enough not to limit it. If it needs over two
    // lines, it is cut to two widths less four average characters, as wrapping leaves unused room
    // at the end of a line: at width 200 and 7 pixels a character, 400 - 28 = 372.
    if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() > 2 * metrics.lineSpacing())
        shown = metrics.elidedText(text, Qt::ElideRight, width * 2 - metrics.averageCharWidth() * 4);
    m_text->setText(shown);
    m_text->setAccessibleName(text);
}

QString StatusLine::text() const
{
    return m_text->accessibleName();
}

MutedSingleLine::MutedSingleLine(const QString &iconName, QWidget *parent, Elision elision)
    : QWidget(parent)
    , m_text(new ElidedLabel(this, elision))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(iconName, theme::mutedGrey, 16, this));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::mutedGrey)));
    layout->addWidget(m_text, 1);
}

void MutedSingleLine::setText(const QString &text)
{
    m_text->setFullText(text);
}

QString MutedSingleLine::text() const
{
    return m_text->fullText();
}

SectionCaption::SectionCaption(const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(iconName, theme::seedGreen, 20, this));
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    layout->addWidget(m_text, 1);
}

void SectionCaption::setText(const QString &text)
{
    m_text->setText(text);
}

IconButton::IconButton(const QString &iconName, int size, int iconSize, QWidget *parent)
    : QToolButton(parent)
    , m_iconName(iconName)
    , m_color(theme::ink)
    , m_iconSize(iconSize)
{
    // Matched by the QToolButton[iconButton="true"] rules of the theme's style sheet.
    setProperty("iconButton", true);
    setFixedSize(size, size);
    setIconSize(QSize(iconSize, iconSize));
    setCursor(Qt::PointingHandCursor);
    setIcon(theme::icon(m_iconName, m_color, m_iconSize));
}

void IconButton::setIconColor(const QColor &color)
{
    // An icon is drawn for one name, colour and size, so a change of any needs a new one and an
    // equal value needs none.
    if (color == m_color)
        return;
    m_color = color;
    setIcon(theme::icon(m_iconName, m_color, m_iconSize));
}

void IconButton::setIconName(const QString &iconName)
{
    if (iconName == m_iconName)
        return;
    m_iconName = iconName;
    setIcon(theme::icon(m_iconName, m_color, m_iconSize));
}

void IconButton::setToolTipText(const QString &text)
{
    // The button has no text, so the tooltip also serves as the name that screen readers speak.
    setToolTip(text);
    setAccessibleName(text);
}

} // namespace corvane

namespace corvane {

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const
{
    return {44, 24};
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track fills the widget; the knob is inset so that nothing of it is cut.
    const QRectF track = QRectF(0, 0, 44, 24).translated((width() - 44) / 2.0, (height() - 24) / 2.0);
    QColor trackColor = isChecked() ? theme::seedGreen : theme::controlOutline;
    // Translucent rather than another colour, so a disabled switch still shows whether it is on.
    if (!isEnabled())
        trackColor.setAlpha(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    constexpr qreal inset = 3;
    // 24 - 2 * 3 = 18 pixels across. In a widget 44 wide the knob starts at 3 when off and at 44 -
    // 3 - 18 = 23 when on.
    const qreal knob = track.height() - 2 * inset;
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

} // namespace corvane
