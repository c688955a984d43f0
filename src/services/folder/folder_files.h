#pragma once

#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace corvane {

class SaveFolder;

// One entry of the send list: a file of the save folder, or one added from
// elsewhere (a file dialog, a drop, the command line), which is sent from
// where it lies and shown with its folder.
struct SendListEntry
{
    QString path; // absolute
    QString outsideFolder; // the folder shown beside the name; empty inside the save folder

    bool isOutside() const { return !outsideFolder.isEmpty(); }
    friend bool operator==(const SendListEntry &, const SendListEntry &) = default;
};

// The sendable files of the save folder, in list order, then the files added
// from outside it, and the ones the user ticked for sending. The selection
// keeps only files still listed.
//
// The folder is listed in full at load, at a folder choice and whenever the
// list is asked to refresh (the refresh button, the send tab being shown),
// always off the event loop; a file saved here joins the list on its own, so
// that receiving does not list the folder again for every file.
class FolderFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderFiles)
public:
    // The sendable files of a folder, sorted (scanFolderFileList). Runs on a
    // thread of the pool.
    using Scan = std::function<QStringList(const QString &folder)>;

    explicit FolderFiles(SaveFolder &saveFolder, QObject *parent = nullptr);
    FolderFiles(SaveFolder &saveFolder, Scan scan, QObject *parent = nullptr);
    ~FolderFiles() override;

    // Absolute paths, in list order: the folder's files, then those from outside.
    const QStringList &files() const { return m_files; }
    // How many of files() lie in the save folder; the rest come from outside.
    qsizetype folderFileCount() const { return m_folderFiles.size(); }
    // files() with the folder each outside entry is shown with.
    QList<SendListEntry> entries() const;
    // A set, in the order of ticking.
    const QStringList &selected() const { return m_selected; }
    bool isSelected(const QString &path) const { return m_selectedSet.contains(path); }
    // The selected files in list order: what a send takes.
    QStringList selectedInListOrder() const;

    // Lists the save folder again. A listing failure raises and changes nothing.
    QCoro::Task<> refresh();
    // path has just been saved: it joins the list in its place when it lies
    // in the listed folder; a save into another folder (the temporary one
    // standing in) lists the save folder again.
    QCoro::Task<> add(QString path);
    // Ticks (a listed file, once) or unticks path.
    void toggle(const QString &path, bool selected);
    // Lists and ticks the plain files among paths (absolute); a file outside
    // the save folder joins the list after the folder's files and stays
    // through refreshes. Nothing is copied or moved. Returns the paths now
    // listed and ticked, in the order given.
    QStringList addFiles(const QStringList &paths);
    void selectAll();
    void clearSelection();

Q_SIGNALS:
    void changed();

private:
    bool isListed(const QString &path) const;
    bool insertSorted(const QString &path);
    void select(QStringList paths);

    SaveFolder &m_saveFolder;
    Scan m_scan;
    // The folder m_folderFiles lists; empty before the first listing.
    QString m_folder;
    QStringList m_folderFiles; // sorted, as scanFolderFileList lists them
    QStringList m_outside; // in the order added
    QSet<QString> m_outsideSet;
    QStringList m_files; // both, as listed
    QStringList m_selected;
    QSet<QString> m_selectedSet;
    // Files added while a listing ran, which it may have missed.
    int m_listingsRunning = 0;
    // Listings overlap (load, refresh button, folder choice) and finish in any
    // order: one started before the last applied one holds older news.
    quint64 m_listingsStarted = 0;
    quint64 m_newestListingApplied = 0;
    QStringList m_addedWhileListing;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
