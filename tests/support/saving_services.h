#pragma once

#include "fakes.h"

#include "core/settings.h"
#include "services/activity_log.h"
#include "services/error_line.h"
#include "services/folder/folder_files.h"
#include "services/folder/save_folder.h"
#include "services/receive/incoming_progress.h"
#include "services/receive/received_files.h"

#include <QDir>
#include <QTemporaryDir>

namespace corvane::testing {

// What a receiving service saves with, on fakes and a temporary folder, with
// no application around it: files go to folder().
struct SavingServices
{
    SavingServices()
    {
        environment.variables.insert(QStringLiteral("HOME"), root.path());
        environment.temporary = root.path() + QStringLiteral("/tmp");
        saveFolder.want(folder());
    }

    QString folder() const { return root.path() + QStringLiteral("/Corvane"); }
    // The names in the save folder, sorted; hidden partial files included.
    QStringList namesOnDisk() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir root;
    FakeClock clock;
    FakeEnvironment environment;
    MemoryPreferencesStore preferences;
    Settings settings{preferences};
    ActivityLog log{clock};
    ErrorLine errorLine;
    SaveFolder saveFolder{settings, environment, clock, log};
    FolderFiles folderFiles{saveFolder};
    IncomingProgress incoming;
    ReceivedFiles received;
};

} // namespace corvane::testing
