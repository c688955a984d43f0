#pragma once

#include "platform/lifetime.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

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
class FolderFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderFiles)
public:
    explicit FolderFiles(SaveFolder &saveFolder, QObject *parent = nullptr);
    ~FolderFiles() override;

    // Absolute paths, in list order: the folder's files, then those from outside.
    const QStringList &files() const { return m_files; }
    // files() with the folder each outside entry is shown with.
    QList<SendListEntry> entries() const;
    // A set, in the order of ticking.
    const QStringList &selected() const { return m_selected; }
    // The selected files in list order: what a send takes.
    QStringList selectedInListOrder() const;

    // Scans the save folder again. A listing failure raises and changes nothing.
    QCoro::Task<> refresh();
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
    SaveFolder &m_saveFolder;
    QStringList m_folderFiles; // the last scan
    QStringList m_outside; // in the order added
    QStringList m_files; // both, as listed
    QStringList m_selected;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
