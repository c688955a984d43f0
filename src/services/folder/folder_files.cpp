#include "services/folder/folder_files.h"

#include "services/folder/save_folder.h"
#include "storage/disk_job.h"
#include "storage/file_names.h"
#include "storage/folder_scan.h"

#include <QScopeGuard>

#include <algorithm>

namespace corvane {

FolderFiles::FolderFiles(SaveFolder &saveFolder, QObject *parent)
    : FolderFiles(saveFolder, scanFolderFileList, parent)
{
}

FolderFiles::FolderFiles(SaveFolder &saveFolder, Scan scan, QObject *parent)
    : QObject(parent)
    , m_saveFolder(saveFolder)
    , m_scan(std::move(scan))
{
}

FolderFiles::~FolderFiles() = default;

QStringList FolderFiles::selectedInListOrder() const
{
    QStringList files;
    for (const QString &path : m_files) {
        if (m_selectedSet.contains(path))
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
    ++m_listingsRunning;
    const auto finished = qScopeGuard([this, alive] {
        if (alive && --m_listingsRunning == 0)
            m_addedWhileListing.clear();
    });
    std::function<QStringList()> job = [scan = m_scan, folder] { return scan(folder); };
    const QStringList files = co_await onDiskThread(std::move(job));
    if (!alive)
        co_return;
    m_folder = folder;
    m_files = files;
    for (const QString &path : std::as_const(m_addedWhileListing))
        insertSorted(path);
    const QSet<QString> listed(m_files.cbegin(), m_files.cend());
    m_selected.removeIf([&](const QString &path) { return !listed.contains(path); });
    m_selectedSet = QSet<QString>(m_selected.cbegin(), m_selected.cend());
    Q_EMIT changed();
}

QCoro::Task<> FolderFiles::add(QString path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    if (slash < 0 || folder != m_folder || !m_saveFolder.path() || *m_saveFolder.path() != m_folder) {
        co_await refresh();
        co_return;
    }
    if (isIgnoredSystemFile(name) || isOwnTemporaryFileName(name))
        co_return;
    if (m_listingsRunning > 0)
        m_addedWhileListing.append(path);
    if (insertSorted(path))
        Q_EMIT changed();
}

bool FolderFiles::insertSorted(const QString &path)
{
    // The order of scanFolderFileList: UTF-16 code units, a prefix first.
    const auto place = std::lower_bound(m_files.begin(), m_files.end(), path);
    if (place != m_files.end() && *place == path)
        return false; // saved over a listed file
    m_files.insert(place, path);
    return true;
}

void FolderFiles::toggle(const QString &path, bool selected)
{
    if (!selected) {
        if (m_selectedSet.remove(path))
            m_selected.removeAll(path);
    } else if (!m_selectedSet.contains(path) && std::binary_search(m_files.cbegin(), m_files.cend(), path)) {
        m_selected.append(path);
        m_selectedSet.insert(path);
    }
    Q_EMIT changed();
}

void FolderFiles::selectAll()
{
    select(m_files);
}

void FolderFiles::clearSelection()
{
    select({});
}

void FolderFiles::select(QStringList paths)
{
    m_selected = std::move(paths);
    m_selectedSet = QSet<QString>(m_selected.cbegin(), m_selected.cend());
    Q_EMIT changed();
}

} // namespace corvane
