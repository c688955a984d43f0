/*
 * Sets the look of the whole application in one call and draws icons from a font on request.
 * apply() goes from the style to fonts, palette, shared helpers and finally the style sheet, whose
 * property selectors pick out the panels and icon buttons of the shared widgets. Check boxes are
 * painted by a proxy style that leaves every other primitive to the platform's style. Both apply()
 * and icon() make sure that the icon font is loaded.
 */
#include "ui/theme.h"

#include "ui/accessible_roles.h"
#include "ui/focus_ring.h"
#include "ui/keyboard_activation.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

namespace corvane::theme {

namespace {

const QString kIconFamily = QStringLiteral("Material Icons");

// Tries once per process and remembers that it did; a failed load is not tried again. Qt's font
// database needs the application object, so this is called from functions and not at static
// initialisation.
void loadIconFont()
{
    static const bool loaded = [] {
        if (QFontDatabase::hasFamily(kIconFamily))
            return true;
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        return id >= 0;
    }();
    Q_UNUSED(loaded)
}

// The platform's style, with a check box of our own: the style's outline of an
// empty box is too faint against a white panel.
class ControlStyle final : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        if (element == PE_IndicatorCheckBox) {
            drawCheckBox(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static void drawCheckBox(const QStyleOption &option, QPainter &painter)
    {
        // A partly checked box is filled like a checked one; the mark inside tells them apart, a
        // dash instead of a tick.
        const bool checked = option.state & (State_On | State_NoChange);
        const bool enabled = option.state & State_Enabled;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            painter.setOpacity(0.45);
        // Inset so that the 1.5 pixel outline, drawn half outside the box edge, stays within the
        // option's rectangle.
        const QRectF box = QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(checked ? seedGreen : controlOutline, 1.5));
        painter.setBrush(checked ? seedGreen : panelBackground);
        painter.drawRoundedRect(box, 3, 3);
        if (checked) {
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = box.center();
            // The mark scales with the box. A 16 pixel option gives a box 13 wide centred on (8,
            // 8) and s = 3.25, so the tick runs from about (4.4, 8) down to (7, 10.6) and up to
            // (11.9, 5.1).
            const qreal s = box.width() / 4;
            if (option.state & State_NoChange) {
                painter.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
            } else {
                QPainterPath mark;
                mark.moveTo(c.x() - s * 1.1, c.y());
                mark.lineTo(c.x() - s * 0.3, c.y() + s * 0.8);
                mark.lineTo(c.x() + s * 1.2, c.y() - s * 0.9);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(mark);
            }
        }
        painter.restore();
    }
};

} // namespace

QStringList fontFamilies()
{
    // Qt takes a character from the first family that has it. Han characters are in all three CJK
    // faces, so the order decides whose letter forms are seen.
    return {QStringLiteral("CorvaneNotoKR"), QStringLiteral("CorvaneNotoJP"), QStringLiteral("CorvaneNotoSC"),
            QStringLiteral("Arial")};
}

QString css(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// Needs the application object and is meant to run before windows are shown. The application takes
// ownership of the style.
void apply(QApplication &application)
{
    // First: a new style brings its own palette.
    QApplication::setStyle(new ControlStyle);
    // The aliases are not families of their own; without these substitutions the names in
    // fontFamilies() would not lead to the Noto faces.
    QFont::insertSubstitution(QStringLiteral("CorvaneNotoKR"), QStringLiteral("Noto Sans CJK KR"));
    QFont::insertSubstitution(QStringLiteral("CorvaneNotoJP"), QStringLiteral("Noto Sans CJK JP"));
    QFont::insertSubstitution(QStringLiteral("CorvaneNotoSC"), QStringLiteral("Noto Sans CJK SC"));
    QFont font = application.font();
    font.setFamilies(fontFamilies());
    font.setPointSizeF(10);
    application.setFont(font);
    loadIconFont();

    // Starts from the style's palette, so roles not named here keep its colours. setColor()
    // without a group sets active, inactive and disabled alike.
    QPalette palette = application.palette();
    palette.setColor(QPalette::Window, pageBackground);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, panelBackground);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Highlight, seedGreen);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, ink);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    application.setPalette(palette);
    FocusRing::install(application);
    KeyboardActivation::install(application);
    installAccessibleRoles();

    // The placeholders are filled in the order of the arguments: page, border, ink, blue. The
    // panel and iconButton selectors test properties set in the widgets' constructors.
    application.setStyleSheet(QStringLiteral(R"(
QWidget#page { background: %1; }
QFrame[panel="true"] { background: white; border: 1px solid %2; border-radius: 12px; }
QToolButton[iconButton="true"] { border: 1px solid %2; border-radius: 8px; background: white; }
QToolButton[iconButton="true"]:hover { background: #EEF3F1; }
QToolButton[iconButton="true"]:disabled { background: #F1F3F2; }
QToolTip { color: white; background: %3; border: none; padding: 4px 6px; }
QProgressBar { border: none; background: #E3EAE7; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: %4; border-radius: 3px; }
)")
                                 .arg(css(pageBackground), css(panelBorder), css(ink), css(accentBlue)));
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    loadIconFont();
    QIcon result;
    // One pixmap for normal and one for doubled screens: size 24 gives 24 and 48 device pixels.
    // The ratio set on the pixmap keeps painting in logical units, so the same font size and
    // rectangle serve both.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(kIconFamily);
        font.setPixelSize(size);
        painter.setFont(font);
        painter.setPen(color);
        // The font's ligature turns the name into a single glyph. Without the font the letters of
        // the name would be drawn instead.
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
        // Painting has to end before the pixmap is copied into the icon.
        painter.end();
        result.addPixmap(pixmap, QIcon::Normal);
    }
    return result;
}

} // namespace corvane::theme
