#include "services/folder/folder_choice.h"

#include "core/settings.h"
#include "platform/errors.h"
#include "platform/folder_picker.h"
#include "services/activity_log.h"
#include "services/error_line.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"

namespace corvane {

FolderChoice::FolderChoice(FolderPicker &picker, Settings &settings, SaveFolder &saveFolder, FolderFiles &files, ActivityLog &log,
                           ErrorLine &errorLine, QObject *parent)
    : QObject(parent)
    , m_picker(picker)
    , m_settings(settings)
    , m_saveFolder(saveFolder)
    , m_files(files)
    , m_log(log)
    , m_errorLine(errorLine)
{
}

FolderChoice::~FolderChoice() = default;

QCoro::Task<> FolderChoice::pick()
{
    m_log.append(QStringLiteral("저장 폴더 선택 창 열기"));
    const LifetimeGuard alive = m_lifetime.guard();
    try {
        const std::optional<QString> chosen = co_await m_picker.pickFolder(m_saveFolder.path());
        if (!alive)
            co_return;
        if (!chosen) {
            m_log.append(QStringLiteral("저장 폴더 선택 취소"));
            co_return;
        }
        const QString result = co_await m_saveFolder.prepare(*chosen);
        if (!alive)
            co_return;
        co_await m_settings.setSaveFolder(*chosen);
        if (!alive)
            co_return;
        m_saveFolder.adopt(*chosen, result);
        co_await m_files.refresh();
        if (!alive)
            co_return;
        m_log.append(QStringLiteral("저장 폴더 변경: ") + result);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        m_log.append(QStringLiteral("저장 폴더 선택 실패: ") + errorText(error));
        m_errorLine.show(QStringLiteral("저장 폴더를 선택하지 못했습니다: ") + errorText(error));
    }
}

} // namespace corvane
