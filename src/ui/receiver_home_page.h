#pragma once

#include "ui/page_tab_bar.h"
#include "ui/receive/transfer_rate.h"
#include "platform/discovered_phone.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QScrollArea;
class QScrollBar;
class QShortcut;
class QStackedWidget;
class QTabBar;

namespace corvane {

class Application;
class CompactPanel;
class DropHint;
class HistoryTab;
class LogTab;
class PageModel;
class PhoneSheet;
class ReceiveTab;
class ReceiverHeader;
class SendTab;
class StatusText;
class TransferModeSelector;
class TransferProgressBlock;
class WifiMatchNotice;
class WorkspaceFolderBar;

// The one page: header, folder bar, tab bar, transfer-mode panel, progress
// block and the selected tab's body, in a column at most 500 px wide. It draws
// the application's services through its page model on every rebuild, and
// hands every intent of its widgets to the service it is for.
//
// Keyboard: Ctrl+Tab / Ctrl+PgDown and Ctrl+Shift+Tab / Ctrl+PgUp step through
// the tabs, Alt+1/2/3/4 pick one. A send that starts takes the focus to its
// Cancel button, and Escape cancels it; a closed phone sheet gives the focus
// back to the Send button, as does a send that ends while Cancel has it.
class ReceiverHomePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiverHomePage)
public:
    static constexpr int kMaximumContentWidth = 500;

    explicit ReceiverHomePage(Application &application, QWidget *parent = nullptr);
    ~ReceiverHomePage() override;

    Application &application() const { return m_application; }
    const PageModel &model() const { return *m_model; }
    ReceiverHeader *header() const { return m_header; }
    WorkspaceFolderBar *folderBar() const { return m_folderBar; }
    QTabBar *tabBar() const { return m_tabBar; }
    TransferModeSelector *modeSelector() const { return m_modeSelector; }
    WifiMatchNotice *wifiNotice() const { return m_wifiNotice; }
    TransferProgressBlock *progressBlock() const { return m_progress; }
    ReceiveTab *receiveTab() const { return m_receiveTab; }
    SendTab *sendTab() const { return m_sendTab; }
    LogTab *logTab() const { return m_logTab; }
    HistoryTab *historyTab() const { return m_historyTab; }
    // How the last transfer ended, under the progress block for a few seconds.
    StatusText *endingLine() const { return m_endingLine; }
    QWidget *contentColumn() const { return m_column; }
    // The scroll bar beside the tab bodies, in the page margin, so that a long
    // body does not make its panels narrower than the ones above.
    QScrollBar *bodyScrollBar() const { return m_bodyScrollBar; }
    // The open phone sheet, if any.
    PhoneSheet *phoneSheet() const;
    DropHint *dropHint() const { return m_dropHint; }

    // Files from anywhere join the send list, ticked, and the send tab shows them.
    void addFiles(const QStringList &paths);
    // The same, then the phone sheet opens to send them (unless a send runs or the sheet is open).
    void sendFiles(const QStringList &paths);


Q_SIGNALS:
    void openFileRequested(const QString &path);
    void showInFolderRequested(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The platform's file dialog, several files at once; the chosen ones join the send list.
    QCoro::Task<> pickFilesToSend();
    void connectControls();
    void addTabShortcuts();
    void followBodyScrollBar();
    void start(QCoro::Task<> operation);
    // The send button: the phone sheet over the page, then a send to the phone chosen.
    QCoro::Task<> chooseAndSend();
    QCoro::Task<std::optional<DiscoveredPhone>> showPhoneSheet(std::optional<DiscoveredPhone> choice);
    void rebuild();
    void updateRate();
    void followSendWithFocus(bool cancelHadFocus);

    Application &m_application;
    PageModel *m_model;
    // In screen order: the order of creation is the order assistive technology reads.
    QWidget *m_column;
    ReceiverHeader *m_header;
    WorkspaceFolderBar *m_folderBar;
    CompactPanel *m_tabPanel;
    PageTabBar *m_tabBar;
    CompactPanel *m_modePanel;
    TransferModeSelector *m_modeSelector;
    WifiMatchNotice *m_wifiNotice;
    TransferProgressBlock *m_progress;
    StatusText *m_endingLine;
    QStackedWidget *m_bodies;
    ReceiveTab *m_receiveTab;
    SendTab *m_sendTab;
    LogTab *m_logTab;
    HistoryTab *m_historyTab;
    QScrollBar *m_bodyScrollBar;
    QList<QMetaObject::Connection> m_bodyScrollConnections;
    QPointer<PhoneSheet> m_phoneSheet;
    DropHint *m_dropHint;
    QShortcut *m_cancelShortcut;
    bool m_wasSending = false;
    QPointer<QWidget> m_focusLeftCancelFor; // where the focus went when Cancel was pressed
    QString m_tabLook;
    TransferRate m_rate;
    QElapsedTimer m_clock;
    QTimer m_rateTimer; // while a transfer runs: a stall shows as a falling rate
};

} // namespace corvane
