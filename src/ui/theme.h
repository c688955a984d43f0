#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QApplication;

namespace corvane::theme {

// Colours carry meaning only for state.
inline const QColor seedGreen{0xFF15803D}; // theme seed; captions and the selected tab
inline const QColor accentBlue{0xFF2563EB}; // active
inline const QColor mutedGrey{0xFF66737C}; // idle or secondary
inline const QColor errorRed{0xFFDC2626}; // an error, or Bluetooth not on
inline const QColor ink{0xFF172026};
inline const QColor panelBorder{0xFFD9E2DF};
inline const QColor pageBackground{0xFFF7FAF8};
inline const QColor panelBackground{0xFFFFFFFF};
inline const QColor amber{0xFFD97706};
inline const QColor selectedTint{0xFFE8F5EC}; // the fill of a chosen option or phone
// The outline of a control that nothing else marks (an empty check box, an off
// switch, a scroll handle): 3:1 or more against white and the page.
inline const QColor controlOutline{0xFF7B8A92};

// Font families in fallback order; each alias maps onto an installed Noto CJK face.
QStringList fontFamilies();

// Palette, fonts, style and style sheet of the whole application, with what
// every window shares: the focus ring, Enter on buttons, the roles assistive
// technology sees for plain containers.
void apply(QApplication &application);

// A Material Design icon by its ligature name ("bluetooth", "settings", ...),
// drawn in one colour.
QIcon icon(const QString &name, const QColor &color, int size = 24);

// "#RRGGBB" for style sheets.
QString css(const QColor &color);

} // namespace corvane::theme
