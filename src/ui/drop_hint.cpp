/*
 * Paints a translucent rounded panel with a dashed border, and centres an upload icon and a
 * wrapped label on it. It starts hidden, so its owner sets the text and shows it when needed.
 */
#include "ui/drop_hint.h"

#include "ui/shared_widgets.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

DropHint::DropHint(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the icon and label in the vertical middle.
    layout->addStretch(1);
    layout->addWidget(iconLabel(QStringLiteral("file_upload"), theme::seedGreen, 48, this), 0, Qt::AlignHCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 15px;").arg(theme::css(theme::seedGreen)));
    hide();
}

void DropHint::setText(const QString &text)
{
    m_label->setText(text);
    m_label->setAccessibleName(text);
}

void DropHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor veil = theme::selectedTint;
    veil.setAlpha(235);
    painter.setBrush(veil);
    painter.setPen(QPen(theme::seedGreen, 2, Qt::DashLine));
    // The inset of 8 pixels leaves room for the 2 pixel pen, which straddles the rectangle's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 14, 14);
}

} // namespace corvane
