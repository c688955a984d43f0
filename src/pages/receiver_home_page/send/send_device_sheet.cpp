#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "pages/receiver_home_page/send/phone_sheet_host.h"

namespace corvane {

QCoro::Task<> ReceiverHomePageState::openSendDeviceSheet()
{
    if (selectedFilePaths.isEmpty()) {
        log(QStringLiteral("전송할 파일을 먼저 선택해주세요."));
        co_return;
    }
    // Not awaited: its first part (the emptied list, the flag) runs before the
    // sheet is built.
    if (!isScanningPhones)
        startPhoneScan();
    if (!m_phoneSheetHost)
        co_return;
    const LifetimeGuard alive = guard();
    const std::optional<DiscoveredPhone> chosen = co_await m_phoneSheetHost->showPhoneSheet(selectedPhone);
    if (!alive)
        co_return;
    sheetRefresh = nullptr;
    if (chosen)
        co_await sendFolderToDevice(*chosen);
}

} // namespace corvane
