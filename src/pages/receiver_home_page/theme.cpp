/*
 * Gives the application its look and draws its icons. apply() sets up the font, the palette, the
 * focus ring and the style sheet on the application object, while icon() paints single glyphs on
 * request. Both load the icon font first, so icons do not depend on apply() having run.
 */
#include "pages/receiver_home_page/theme.h"

#include "pages/receiver_home_page/focus_ring.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace corvane::theme {

namespace {

const QString kIconFamily = QStringLiteral("Material Icons");

void loadIconFont()
{
    // The static runs its initialiser once, so later calls cost nothing; a failed load is
    // remembered too and not tried again.
    static const bool loaded = [] {
        if (QFontDatabase::hasFamily(kIconFamily))
            return true;
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        return id >= 0;
    }();
    Q_UNUSED(loaded)
}

} // namespace

QStringList fontFamilies()
{
    return {QStringLiteral("CorvaneNotoKR"), QStringLiteral("CorvaneNotoJP"), QStringLiteral("CorvaneNotoSC"),
            QStringLiteral("Arial")};
}

// Gives "#rrggbb" for the style sheet; an alpha value is dropped.
QString css(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

void apply(QApplication &application)
{
    // The Corvane names are aliases that resolve to the Noto families. Their order in
    // fontFamilies() matters: a character found in several of them takes its Korean form first.
    QFont::insertSubstitution(QStringLiteral("CorvaneNotoKR"), QStringLiteral("Noto Sans CJK KR"));
    QFont::insertSubstitution(QStringLiteral("CorvaneNotoJP"), QStringLiteral("Noto Sans CJK JP"));
    QFont::insertSubstitution(QStringLiteral("CorvaneNotoSC"), QStringLiteral("Noto Sans CJK SC"));
    QFont font = application.font();
    font.setFamilies(fontFamilies());
    font.setPointSizeF(10);
    application.setFont(font);
    loadIconFont();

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

    // %2, the panel border, serves two rules, so the four arguments fill five places.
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

// The name is drawn as text, and the font's ligatures turn it into one glyph.
QIcon icon(const QString &name, const QColor &color, int size)
{
    loadIconFont();
    QIcon result;
    // Two pixmaps keep the icon sharp on high-density screens: size 24 gives 24 and 48 pixels.
    // With the ratio set before painting, both are drawn in the same 24 by 24 logical square.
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
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
        painter.end();
        result.addPixmap(pixmap, QIcon::Normal);
    }
    return result;
}

} // namespace corvane::theme
