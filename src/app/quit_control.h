#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

class QMessageBox;
class QWidget;

namespace corvane {

class Application;
class TrayIcon;
class WindowControl;

// What closing the window and quitting do. With a tray, closing hides the
// window and receiving goes on (the first time, the tray says so); without
// one, closing quits. Quitting (the tray's Quit, Ctrl+Q, or a close without a
// tray) while a transfer runs asks first, in a dialog that the event loop
// runs as any other window; No leaves everything running.
class QuitControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitControl)
public:
    QuitControl(Application &application, WindowControl &windowControl, QObject *parent = nullptr);
    ~QuitControl() override;

    // Closing hides into tray from now on, while the desktop shows it.
    void setTray(TrayIcon *tray);
    // Quits, after asking while a transfer runs.
    void requestQuit();
    // The open question, if any.
    QMessageBox *confirmation() const;

Q_SIGNALS:
    // Time to end the application (its owner quits the event loop).
    void quitApproved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasTray() const;
    bool isTransferring() const;
    void hideToTray();
    QCoro::Task<> confirmAndQuit();

    Application &m_application;
    WindowControl &m_windowControl;
    QPointer<TrayIcon> m_tray;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace corvane
