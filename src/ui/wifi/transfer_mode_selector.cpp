/*
 * Shows two exclusive cards for the transfer mode, and a separate notice about Wi-Fi. A choice
 * travels from an option's toggled signal to modeChosen; the page's mode travels back through
 * update(), which marks the card with signals blocked so that it is not taken for a new choice.
 * The selector places its cards by hand, side by side or stacked, and one width test serves both
 * the placing and the height it reports, so the two agree.
 */
#include "ui/wifi/transfer_mode_selector.h"

#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace corvane {

namespace {

constexpr int kOptionHeight = 40;
constexpr int kOptionSpacing = 8;
const QColor kDarkGreen{0xFF14532D};

} // namespace

TransferModeOption::TransferModeOption(TransferMode mode, QWidget *parent)
    : QRadioButton(parent)
    , m_mode(mode)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TransferModeOption::update(const QString &label, TransferMode currentMode)
{
    const bool current = currentMode == m_mode;
    // Nothing to redraw or announce when both the label and the mark already fit.
    if (label == text() && current == isChecked())
        return;
    setText(label);
    setAccessibleName(label);
    // The mark follows the page's mode; setting it is not a choice of the user.
    const QSignalBlocker blocker(this);
    setChecked(current);
    // Qualified because this class's own update() hides the repaint call.
    QWidget::update();
}

bool TransferModeOption::hitButton(const QPoint &pos) const
{
    return rect().contains(pos); // the whole card, not only the mark and label
}

QSize TransferModeOption::sizeHint() const
{
    // Measured bold, as the current option is drawn.
    QFont bold = font();
    bold.setBold(true);
    // The 56 pixels are 40 before the label for the mark and 16 after it. paintEvent() gives the
    // label width - 48, so a bold label of 100 gets a hint of 156 and 108 to draw in, and is not
    // cut at that width.
    return {QFontMetrics(bold).horizontalAdvance(text()) + 56, kOptionHeight};
}

// Draws the whole card without the style's radio button, so the mark, frame and label all follow
// isChecked() here.
void TransferModeOption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool current = isChecked();
    // Half a pixel in, so that the one pixel outline falls on whole pixels and is not cut at the
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(current ? theme::seedGreen : theme::panelBorder, current ? 1.5 : 1.0));
    painter.setBrush(current ? theme::selectedTint : QColor(Qt::white));
    painter.drawRoundedRect(box, 10, 10);
    const QString iconName = current ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked");
    const QColor color = current ? theme::seedGreen : theme::mutedGrey;
    painter.drawPixmap(QRect(12, (height() - 20) / 2, 20, 20), theme::icon(iconName, color, 20).pixmap(20, 20));
    QFont font = this->font();
    font.setBold(current);
    painter.setFont(font);
    painter.setPen(current ? kDarkGreen : theme::ink);
    painter.drawText(QRect(40, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 48));
}

TransferModeSelector::TransferModeSelector(QWidget *parent)
    : QWidget(parent)
    , m_standard(new TransferModeOption(TransferMode::Standard, this))
    , m_fast(new TransferModeOption(TransferMode::Fast, this))
    , m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    for (TransferModeOption *option : {m_standard, m_fast}) {
        m_group->addButton(option);
        // Every way of choosing an option checks it; the page's mode follows.
        connect(option, &QAbstractButton::toggled, this, [this, option](bool checked) {
            // Checking one card makes the group uncheck the other, which emits toggled(false) as
            // well. That one is ignored, so a choice is reported once, and so is update() not
            // reported at all when the mark moves.
            if (checked)
                Q_EMIT modeChosen(option->mode());
        });
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts call heightForWidth() only for widgets whose policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TransferModeSelector::update(TransferMode currentMode, const AppText &text)
{
    m_standard->update(text(QStringLiteral("standardBluetooth")), currentMode);
    m_fast->update(text(QStringLiteral("fastWifi")), currentMode);
    // New labels can change whether the cards fit without any resize, so they are placed again
    // here, and updateGeometry() makes the parent layout ask for the height anew.
    layoutOptions(width());
    updateGeometry();
}

TransferModeOption *TransferModeSelector::option(TransferMode mode) const
{
    // Any value other than Fast gives the standard option.
    return mode == TransferMode::Fast ? m_fast : m_standard;
}

namespace {

// Side by side the options share the width equally: the wider label decides.
bool fitsSideBySide(const TransferModeOption &a, const TransferModeOption &b, int width)
{
    // With hints of 156 and 120 the test is 2 * 156 + 8 = 320: a width of 320 fits side by side,
    // 319 does not.
    return 2 * std::max(a.sizeHint().width(), b.sizeHint().width()) + kOptionSpacing <= width;
}

} // namespace

int TransferModeSelector::heightForWidth(int width) const
{
    // One row is 40 high, two stacked rows with their gap 88.
    return fitsSideBySide(*m_standard, *m_fast, width) ? kOptionHeight : 2 * kOptionHeight + kOptionSpacing;
}

void TransferModeSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOptions(event->size().width());
}

void TransferModeSelector::layoutOptions(int width)
{
    if (fitsSideBySide(*m_standard, *m_fast, width)) {
        // The second card takes what is left, so an odd pixel is not lost: width 321 gives 156,
        // the gap of 8, and 157.
        const int half = (width - kOptionSpacing) / 2;
        m_standard->setGeometry(0, 0, half, kOptionHeight);
        m_fast->setGeometry(half + kOptionSpacing, 0, width - half - kOptionSpacing, kOptionHeight);
    } else {
        m_standard->setGeometry(0, 0, width, kOptionHeight);
        m_fast->setGeometry(0, kOptionHeight + kOptionSpacing, width, kOptionHeight);
    }
}

WifiMatchNotice::WifiMatchNotice(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
{
    // A QWidget subclass paints a style sheet's background and border only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The style sheet selects by this name, so the border and fill stay on the notice and do not
    // pass to its child labels.
    setObjectName(QStringLiteral("wifiNotice"));
    setStyleSheet(QStringLiteral("QWidget#wifiNotice { border: 1px solid %1; border-radius: 10px; background: #FFFBEB; }")
                      .arg(theme::css(theme::amber)));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(QStringLiteral("wifi"), theme::amber, 18, this));
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: #92400E; font-weight: bold;"));
    layout->addWidget(m_text, 1);
}

void WifiMatchNotice::update(const AppText &text)
{
    m_text->setText(text(QStringLiteral("wifiMatchTitle")));
}

QString WifiMatchNotice::text() const
{
    return m_text->text();
}

} // namespace corvane
