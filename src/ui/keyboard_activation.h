#pragma once

#include <QObject>

class QApplication;

namespace corvane {

// Enter and Return press the focused button as Space does: push buttons,
// tool buttons, switches and the phone sheet's rows. Check boxes and radio
// buttons keep Space alone, as everywhere else on the desktop.
class KeyboardActivation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardActivation)
public:
    // One for the application, owned by it.
    static void install(QApplication &application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardActivation(QObject *parent);
};

} // namespace corvane
