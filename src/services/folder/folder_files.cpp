/*
 * Keeps the send list as the save folder's files in sorted order, then files from elsewhere, with
 * a ticked subset. refresh() gets the folder from SaveFolder, scans it on a disk thread and
 * rebuilds the lists, while add() and addFiles() slip single files in between scans. m_files must
 * stay equal to m_folderFiles followed by m_outside, and each set must hold the same paths as its
 * list, so a change to one needs the matching change to the other.
 */
#include "services/folder/folder_files.h"

#include "services/folder/save_folder.h"
#include "storage/disk_job.h"
#include "storage/file_names.h"
#include "storage/folder_scan.h"

#include <QDir>
#include <QFileInfo>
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
    // Walks m_files because m_selected is in ticking order: with a, b, c listed and c ticked
    // before a, the result is a, c.
    QStringList files;
    for (const QString &path : m_files) {
        if (m_selectedSet.contains(path))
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
        // Relative paths, folders and missing files are passed over without an error, so the
        // result can be shorter than paths.
        if (!info.isAbsolute() || !info.isFile())
            continue;
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (!m_folder.isEmpty() && info.absolutePath() == m_folder) {
            insertSorted(path); // a file of the folder that a listing has not seen yet
        } else if (!isListed(path)) {
            m_outside.append(path);
            m_outsideSet.insert(path);
            m_files.append(path);
        }
        if (!m_selectedSet.contains(path)) {
            m_selected.append(path);
            m_selectedSet.insert(path);
        }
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
    ++m_listingsRunning;
    const quint64 listing = ++m_listingsStarted;
    // Runs on every way out, also when the scan raises. The late files are forgotten only when the
    // last running listing ends, since another one still running may have missed them too.
    const auto finished = qScopeGuard([this, alive] {
        if (alive && --m_listingsRunning == 0)
            m_addedWhileListing.clear();
    });
    std::function<QStringList()> job = [scan = m_scan, folder] { return scan(folder); };
    const QStringList files = co_await onDiskThread(std::move(job));
    // With listings 1 and 2 running, if 2 is applied first, then 1 < 2 and the older result is
    // dropped.
    if (!alive || listing < m_newestListingApplied)
        co_return;
    m_newestListingApplied = listing;
    m_folder = folder;
    m_folderFiles = files;
    // insertSorted() uses one index for both lists, so m_files holds just the folder files until
    // the late ones are in; the outside files are appended after that.
    m_files = m_folderFiles;
    for (const QString &path : std::as_const(m_addedWhileListing))
        insertSorted(path);
    // A file added from elsewhere that the folder now lists is a folder file again.
    m_outside.removeIf([this](const QString &path) {
        return std::binary_search(m_folderFiles.cbegin(), m_folderFiles.cend(), path);
    });
    m_outsideSet = QSet<QString>(m_outside.cbegin(), m_outside.cend());
    m_files.append(m_outside);
    // isListed() reads m_folderFiles and m_outsideSet, so both must be rebuilt before ticks on
    // vanished files are dropped.
    m_selected.removeIf([this](const QString &path) { return !isListed(path); });
    m_selectedSet = QSet<QString>(m_selected.cbegin(), m_selected.cend());
    Q_EMIT changed();
}

QCoro::Task<> FolderFiles::add(QString path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    // The file can be placed without a scan only if it lies in the listed folder and SaveFolder
    // still points there; otherwise the list itself is out of date.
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

bool FolderFiles::isListed(const QString &path) const
{
    return m_outsideSet.contains(path) || std::binary_search(m_folderFiles.cbegin(), m_folderFiles.cend(), path);
}

bool FolderFiles::insertSorted(const QString &path)
{
    // The order of scanFolderFileList: UTF-16 code units, a prefix first.
    const auto place = std::lower_bound(m_folderFiles.begin(), m_folderFiles.end(), path);
    if (place != m_folderFiles.end() && *place == path)
        return false; // saved over a listed file
    // The folder's files come first in m_files, at the same places.
    const qsizetype index = place - m_folderFiles.begin();
    // With folder files a, c and the outside file z, adding b finds index 1 and turns m_files into
    // a, b, c, z.
    m_folderFiles.insert(index, path);
    m_files.insert(index, path);
    return true;
}

void FolderFiles::toggle(const QString &path, bool selected)
{
    if (!selected) {
        // remove() tells whether the path was ticked, which spares the linear removeAll() when it
        // was not.
        if (m_selectedSet.remove(path))
            m_selected.removeAll(path);
    } else if (!m_selectedSet.contains(path) && isListed(path)) {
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
    // Taken as given: the caller must pass listed paths without duplicates.
    m_selected = std::move(paths);
    m_selectedSet = QSet<QString>(m_selected.cbegin(), m_selected.cend());
    Q_EMIT changed();
}

} // namespace corvane
