#pragma once

#include "platform/lifetime.h"

#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace corvane {

class SaveFolder;

// The sendable files of the save folder, in list order, and the ones the user
// ticked for sending. The selection keeps only files still listed.
class FolderFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderFiles)
public:
    explicit FolderFiles(SaveFolder &saveFolder, QObject *parent = nullptr);
    ~FolderFiles() override;

    // Absolute paths, in list order.
    const QStringList &files() const { return m_files; }
    // A set, in the order of ticking.
    const QStringList &selected() const { return m_selected; }
    // The selected files in list order: what a send takes.
    QStringList selectedInListOrder() const;

    // Scans the save folder again. A listing failure raises and changes nothing.
    QCoro::Task<> refresh();
    // Ticks (a listed file, once) or unticks path.
    void toggle(const QString &path, bool selected);
    void selectAll();
    void clearSelection();

Q_SIGNALS:
    void changed();

private:
    SaveFolder &m_saveFolder;
    QStringList m_files;
    QStringList m_selected;
    Lifetime m_lifetime; // last: see Lifetime
};

} // namespace corvane
