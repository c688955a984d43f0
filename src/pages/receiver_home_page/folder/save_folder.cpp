#include "pages/receiver_home_page/receiver_home_page_state.h"

#include "platform/folder_picker.h"
#include "platform/errors.h"
#include "platform/preferences.h"
#include "storage/save_folder_paths.h"

namespace corvane {

QString ReceiverHomePageState::defaultSaveFolderPath() const
{
    // Inside the class the member hides the free function of the same name, so the call has to be
    // qualified.
    return ::corvane::defaultSaveFolderPath(*m_platform.environment);
}

QString ReceiverHomePageState::temporarySaveFolderPath() const
{
    return ::corvane::temporarySaveFolderPath(*m_platform.environment);
}

QCoro::Task<QString> ReceiverHomePageState::prepareSaveFolder(QString folder)
{
    try {
        prepareSaveFolderOnDisk(folder, *m_platform.clock);
        co_return folder;
    } catch (const std::exception &error) {
        const QString temporary = temporarySaveFolderPath();
        // If the temporary folder fails as well, that exception goes to the caller and neither
        // line below is logged.
        prepareSaveFolderOnDisk(temporary, *m_platform.clock);
        log(QStringLiteral("저장 폴더 접근 실패: ") + errorText(error));
        log(QStringLiteral("임시 저장 폴더 사용: ") + temporary);
        co_return temporary;
    }
}

QCoro::Task<QString> ReceiverHomePageState::ensureSaveFolder()
{
    // The wanted folder first, every time: the temporary folder only stands
    // in for it while it cannot be used, and is never stored.
    const LifetimeGuard alive = guard();
    const QString candidate = m_wantedSaveFolder.value_or(defaultSaveFolderPath());
    const QString result = co_await prepareSaveFolder(candidate);
    if (!alive)
        co_return result;
    const bool temporary = result != candidate;
    // An unset saveFolderPath compares unequal, so the first call gets through. With "/mnt/usb"
    // wanted but unusable, the temporary folder is shown and not stored; once "/mnt/usb" works
    // again, the path differs and the flag is cleared.
    if (result != saveFolderPath || temporary != saveFolderIsTemporary) {
        if (!temporary && result != saveFolderPath)
            co_await storeSetting(QStringLiteral("save_folder"), result);
        if (alive && mounted()) {
            setState([&] {
                saveFolderPath = result;
                saveFolderIsTemporary = temporary;
            });
        }
    }
    co_return result;
}

QCoro::Task<> ReceiverHomePageState::pickSaveFolder()
{
    log(QStringLiteral("저장 폴더 선택 창 열기"));
    const LifetimeGuard alive = guard();
    try {
        const std::optional<QString> chosen = co_await m_platform.folderPicker->pickFolder(saveFolderPath);
        if (!alive)
            co_return;
        if (!chosen) {
            log(QStringLiteral("저장 폴더 선택 취소"));
            co_return;
        }
        const QString result = co_await prepareSaveFolder(*chosen);
        if (!alive)
            co_return;
        // The choice is what is stored, also when the temporary folder has
        // to stand in for it for now.
        PreferencesStore *store = m_platform.preferences;
        co_await store->open();
        co_await store->setText(QStringLiteral("save_folder"), *chosen);
        if (!alive)
            co_return;
        // Set after the preference has been written, so a failed write leaves the earlier wish in
        // force.
        m_wantedSaveFolder = *chosen;
        if (!mounted())
            co_return;
        setState([&] {
            saveFolderPath = result;
            saveFolderIsTemporary = result != *chosen;
        });
        co_await refreshFolderFiles();
        if (!alive)
            co_return;
        log(QStringLiteral("저장 폴더 변경: ") + result);
    } catch (const std::exception &error) {
        // The exception can arrive after the page has gone, for instance from a picker that was
        // still open.
        if (!alive)
            co_return;
        log(QStringLiteral("저장 폴더 선택 실패: ") + errorText(error));
        if (mounted())
            setState([&] { statusErrorText = QStringLiteral("저장 폴더를 선택하지 못했습니다: ") + errorText(error); });
    }
}

} // namespace corvane
