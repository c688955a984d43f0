/*
 * Works out where received files go and makes such a folder ready for use. The two path functions
 * only compute a path from the Environment and create nothing; prepareSaveFolderOnDisk() then does
 * the disk work on whichever folder is passed to it.
 */
#include "storage/save_folder_paths.h"

#include "platform/environment.h"
#include "platform/errors.h"
#include "storage/file_names.h"
#include "storage/file_operations.h"
#include "storage/file_saver.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

namespace {

const QString kFolderName = QStringLiteral("Corvane");

void verifyFolderWritable(const QString &folder, qint64 writeTestMicroseconds)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(kWriteTestFilePrefix) + QString::number(writeTestMicroseconds);
    // An empty file is enough to show that files can be created here; if this raises, the removal
    // below is not reached.
    writeWholeFile(path, {});
    removeFileIfPresent(path);
}

} // namespace

QString defaultSaveFolderPath(const Environment &environment)
{
    // USERPROFILE is asked only when HOME is absent. A HOME that is set but blank leads to the
    // working directory instead.
    std::optional<QString> home = environment.variable(QStringLiteral("HOME"));
    if (!home)
        home = environment.variable(QStringLiteral("USERPROFILE"));
    if (home && !home->trimmed().isEmpty())
        return home->trimmed() + QStringLiteral("/Documents/") + kFolderName;
    return environment.currentDirectory() + QLatin1Char('/') + kFolderName;
}

QString temporarySaveFolderPath(const Environment &environment)
{
    const QString system = environment.temporaryDirectory();
    // Anything else would give "/Corvane", or a folder under the working directory.
    if (!QDir::isAbsolutePath(system) || !QFileInfo(system).isDir())
        throw FileSystemError(QStringLiteral("No usable temporary folder"), system);
    return system + QLatin1Char('/') + kFolderName;
}

void prepareSaveFolderOnDisk(const QString &folder, qint64 writeTestMicroseconds, bool sweep)
{
    // The order matters: the write test needs the folder to exist, and the sweep runs only in a
    // folder that has passed the test.
    createDirectories(folder);
    verifyFolderWritable(folder, writeTestMicroseconds);
    if (sweep)
        removeStalePartialSaves(folder, kPartialSaveMaximumAge);
}

} // namespace corvane
