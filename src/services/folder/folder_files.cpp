#include "services/folder/folder_files.h"

#include "services/folder/save_folder.h"
#include "storage/folder_scan.h"

#include <QDir>
#include <QFileInfo>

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

QList<SendListEntry> FolderFiles::entries() const
{
    QList<SendListEntry> entries;
    entries.reserve(m_files.size());
    for (const QString &path : m_folderFiles)
        entries.append({path, QString()});
    for (const QString &path : m_outside)
        entries.append({path, QDir::toNativeSeparators(QFileInfo(path).absolutePath())});
    return entries;
}

QStringList FolderFiles::addFiles(const QStringList &paths)
{
    QStringList added;
    for (const QString &given : paths) {
        const QFileInfo info(given);
        if (!info.isAbsolute() || !info.isFile())
            continue;
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (!m_files.contains(path)) {
            m_outside.append(path);
            m_files.append(path);
        }
        if (!m_selected.contains(path))
            m_selected.append(path);
        if (!added.contains(path))
            added.append(path);
    }
    Q_EMIT changed();
    return added;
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
    m_folderFiles = scanFolderFileList(folder);
    // A file added from elsewhere that a scan now lists is a folder file again.
    m_outside.removeIf([this](const QString &path) { return m_folderFiles.contains(path); });
    m_files = m_folderFiles + m_outside;
    m_selected.removeIf([this](const QString &path) { return !m_files.contains(path); });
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
