#pragma once

#include "platform/lifetime.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace corvane {

class SaveFolder;

// The sendable files of the save folder, in list order, and the ones the user
// ticked for sending. The selection keeps only files still listed.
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

    // Absolute paths, in list order.
    const QStringList &files() const { return m_files; }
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
    void selectAll();
    void clearSelection();

Q_SIGNALS:
    void changed();

private:
    bool insertSorted(const QString &path);
    void select(QStringList paths);

    SaveFolder &m_saveFolder;
    Scan m_scan;
    // The folder m_files lists; empty before the first listing.
    QString m_folder;
    QStringList m_files;
    QStringList m_selected;
    QSet<QString> m_selectedSet;
    // Files added while a listing ran, which it may have missed.
    int m_listingsRunning = 0;
    QStringList m_addedWhileListing;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
