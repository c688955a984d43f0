#pragma once

#include "pages/receiver_home_page/send/phone_sheet_host.h"
#include "platform/platform.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QStackedWidget;
class QTabBar;

namespace corvane {

class LogTab;
class PhoneSheet;
class ReceiveTab;
class ReceiverHeader;
class ReceiverHomePageState;
class SendTab;
class TransferModeSelector;
class TransferProgressBlock;
class WifiMatchNotice;
class WorkspaceFolderBar;

// The one page: header, folder bar, tab bar, transfer-mode panel, progress
// block and the selected tab's body, in a column at most 500 px wide. It creates
// the page state, mounts it, and redraws from it on every rebuild.
class ReceiverHomePage final : public QWidget, public PhoneSheetHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiverHomePage)
public:
    static constexpr int kMaximumContentWidth = 500;

    explicit ReceiverHomePage(Platform platform, QWidget *parent = nullptr);
    ~ReceiverHomePage() override;

    ReceiverHomePageState &state() const { return *m_state; }
    ReceiverHeader *header() const { return m_header; }
    WorkspaceFolderBar *folderBar() const { return m_folderBar; }
    QTabBar *tabBar() const { return m_tabBar; }
    TransferModeSelector *modeSelector() const { return m_modeSelector; }
    WifiMatchNotice *wifiNotice() const { return m_wifiNotice; }
    TransferProgressBlock *progressBlock() const { return m_progress; }
    ReceiveTab *receiveTab() const { return m_receiveTab; }
    SendTab *sendTab() const { return m_sendTab; }
    LogTab *logTab() const { return m_logTab; }
    QWidget *contentColumn() const { return m_column; }
    // The open phone sheet, if any.
    PhoneSheet *phoneSheet() const;

    QCoro::Task<std::optional<DiscoveredPhone>> showPhoneSheet(std::optional<DiscoveredPhone> choice) override;

    // Removes the page: disposes of the state (once).
    void unmount();

private:
    void connectControls();
    void start(QCoro::Task<> operation);
    void rebuild();

    ReceiverHomePageState *m_state;
    QWidget *m_column;
    ReceiverHeader *m_header;
    WorkspaceFolderBar *m_folderBar;
    QTabBar *m_tabBar;
    TransferModeSelector *m_modeSelector;
    WifiMatchNotice *m_wifiNotice;
    TransferProgressBlock *m_progress;
    QStackedWidget *m_bodies;
    ReceiveTab *m_receiveTab;
    SendTab *m_sendTab;
    LogTab *m_logTab;
    QPointer<PhoneSheet> m_phoneSheet;
    QString m_tabLook;
};

} // namespace corvane
