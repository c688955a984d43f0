#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QApplication;

namespace corvane {

// A ring drawn around whichever control has keyboard focus, on top of its
// neighbours and clipped to the scroll area it sits in, so every focusable
// control shows focus whatever it paints itself. It appears once focus moves
// by keyboard (Tab, a shortcut, an assistive tool) and goes away when a mouse
// click takes focus.
class FocusRing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRing)
public:
    static constexpr int kOutset = 3;

    // One ring for the application, owned by it; it follows focus from window to window.
    static void install(QApplication &application);
    static FocusRing *instance();

    QWidget *target() const { return m_target; }
    // The drawn ring while one is shown in a window, else null.
    QWidget *overlay() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QObject *parent);
    void follow(QWidget *widget);
    void place();

    QPointer<QWidget> m_target;
    QList<QPointer<QObject>> m_chain; // the target and its ancestors: their moves move the ring
    QPointer<QWidget> m_overlay; // a child of the target's window, so it dies with the window
    bool m_keyboard = false;
};

} // namespace corvane
