/*
 * Watches the whole application's events and keeps one overlay widget around the focused control.
 * A focus event updates the keyboard flag and goes through follow, which records the target and
 * its ancestors; place then shows, moves, clips or hides the overlay. Later moves, resizes, shows
 * and hides of a recorded widget run place again, so the ring keeps up with layout and scrolling.
 */
#include "ui/focus_ring.h"

#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {

// Becomes null when the application deletes the ring, so instance() cannot return a dangling
// pointer.
QPointer<FocusRing> g_ring;

class RingOverlay final : public QWidget
{
public:
    explicit RingOverlay(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        // The overlay covers the control, so without this it would take the clicks meant for it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::accentBlue, 2));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        // The 2 pixel pen is centred on the path; an inset of 1 keeps the whole stroke inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
        painter.drawPath(path);
    }
};

} // namespace

void FocusRing::install(QApplication &application)
{
    if (g_ring)
        return;
    g_ring = new FocusRing(&application);
    application.installEventFilter(g_ring);
}

FocusRing *FocusRing::instance()
{
    return g_ring;
}

FocusRing::FocusRing(QObject *parent)
    : QObject(parent)
{
}

QWidget *FocusRing::overlay() const
{
    return m_overlay && m_overlay->isVisible() ? m_overlay.get() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            break;
        // The reason is settled before follow runs, because place reads m_keyboard.
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::MouseFocusReason:
            m_keyboard = false;
            break;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            m_keyboard = true;
            break;
        default: // window activation, a closed popup: as it was
            break;
        }
        follow(widget);
        break;
    }
    case QEvent::MouseButtonPress:
        // A click that does not move focus still shows the user is on the mouse.
        if (m_keyboard && watched == m_target) {
            m_keyboard = false;
            place();
        }
        break;
    case QEvent::FocusOut:
        // If another widget already has focus, its FocusIn moves the ring; only a loss of focus to
        // nothing clears it here.
        if (watched == m_target && !QApplication::focusWidget())
            follow(nullptr);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_target && watched != m_overlay && m_chain.contains(watched))
            place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget *widget)
{
    m_target = widget;
    m_chain.clear();
    // The ancestors are recorded because a scrolled or moved parent shifts the control in the
    // window without the control itself getting a Move event.
    for (QWidget *w = widget; w; w = w->parentWidget())
        m_chain.append(w);
    place();
}

void FocusRing::place()
{
    QWidget *target = m_target;
    if (!m_keyboard || !target || !target->isVisible() || target->isWindow()) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    QWidget *window = target->window();
    // An overlay can only draw inside its own window, so a target in another window needs a new
    // one.
    if (!m_overlay || m_overlay->parentWidget() != window) {
        delete m_overlay;
        m_overlay = new RingOverlay(window);
    }
    const QRect ring(target->mapTo(window, QPoint(0, 0)), target->size());
    const QRect outer = ring.adjusted(-kOutset, -kOutset, kOutset, kOutset);
    // Inside a scroll area the ring ends where the visible part ends.
    QRect visible(QPoint(0, 0), outer.size());
    // Each enclosing viewport is shifted into overlay coordinates and intersected. With outer at
    // (7, 17) sized 106 by 36 and a viewport at (0, 0) sized 200 by 40, the viewport becomes (-7,
    // -17) and leaves the top 106 by 23.
    for (QWidget *w = target->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget()); area && w == area->viewport())
            visible &= QRect(w->mapTo(window, QPoint(0, 0)) - outer.topLeft(), w->size());
    }
    // Scrolled fully out of view. The target is kept, so a later move can bring the ring back.
    if (visible.isEmpty()) {
        m_overlay->hide();
        return;
    }
    m_overlay->setGeometry(outer);
    m_overlay->setMask(visible);
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();
}

} // namespace corvane
