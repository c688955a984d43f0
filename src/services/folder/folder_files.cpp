#include "services/folder/folder_files.h"

#include "services/folder/save_folder.h"
#include "storage/folder_scan.h"

namespace corvane {

FolderFiles::FolderFiles(SaveFolder &saveFolder, QObject *parent)
    : QObject(parent)
    , m_saveFolder(saveFolder)
{
}

FolderFiles::~FolderFiles() = default;

QStringList FolderFiles::selectedInListOrder() const
{
    QStringList files;
    for (const QString &path : m_files) {
        if (m_selected.contains(path))
            files.append(path);
    }
    return files;
}

QCoro::Task<> FolderFiles::refresh()
{
    // No co_await inside ?: here: GCC 12 miscompiles it (the result string is garbage).
    const LifetimeGuard alive = m_lifetime.guard();
    QString folder;
    if (m_saveFolder.path())
        folder = *m_saveFolder.path();
    else
        folder = co_await m_saveFolder.ensure();
    if (!alive)
        co_return;
    const QStringList files = scanFolderFileList(folder);
    m_files = files;
    m_selected.removeIf([&](const QString &path) { return !files.contains(path); });
    Q_EMIT changed();
}

void FolderFiles::toggle(const QString &path, bool selected)
{
    if (!selected)
        m_selected.removeAll(path);
    else if (m_files.contains(path) && !m_selected.contains(path))
        m_selected.append(path);
    Q_EMIT changed();
}

void FolderFiles::selectAll()
{
    m_selected = m_files;
    Q_EMIT changed();
}

void FolderFiles::clearSelection()
{
    m_selected.clear();
    Q_EMIT changed();
}

} // namespace corvane
