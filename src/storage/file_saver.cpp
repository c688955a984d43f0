#include "storage/file_saver.h"

#include "storage/disk_job.h"
#include "storage/file_names.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// Enough for any burst of same-named saves; beyond it something else is wrong.
constexpr int kMaximumPrefixSteps = 100000;
// The writeback of the written bytes starts each time this much has gathered,
// so it runs alongside the transfer instead of all at once in the final flush.
constexpr qint64 kWritebackStep = 4 * 1024 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Claim { Done, Taken, Failed };

// Gives the temporary file the name target unless something already holds
// it. Never replaces: renameat2(RENAME_NOREPLACE) where the file system has
// it, else a hard link, else an exclusively created placeholder of our own.
Claim claimName(int dirFd, const QByteArray &temporary, const QByteArray &target, int &error)
{
#ifdef __linux__
    if (::renameat2(dirFd, temporary.constData(), dirFd, target.constData(), RENAME_NOREPLACE) == 0)
        return Claim::Done;
    error = errno;
    if (error == EEXIST)
        return Claim::Taken;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
        return Claim::Failed;
#endif

    if (::linkat(dirFd, temporary.constData(), dirFd, target.constData(), 0) == 0) {
        ::unlinkat(dirFd, temporary.constData(), 0);
        return Claim::Done;
    }
    error = errno;
    if (error == EEXIST)
        return Claim::Taken;
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK)
        return Claim::Failed;

    const int placeholder = ::openat(dirFd, target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0) {
        error = errno;
        return error == EEXIST ? Claim::Taken : Claim::Failed;
    }
    ::close(placeholder);
    // Replaces only the empty placeholder created just now.
    if (::renameat(dirFd, temporary.constData(), dirFd, target.constData()) == 0)
        return Claim::Done;
    error = errno;
    ::unlinkat(dirFd, target.constData(), 0);
    return Claim::Failed;
}

// The name of one of our temporary files: the prefix and the hexadecimal
// digits that StreamingSave draws.
bool isPartialSaveName(const char *name)
{
    const size_t prefix = std::strlen(kPartialFilePrefix);
    if (std::strncmp(name, kPartialFilePrefix, prefix) != 0)
        return false;
    const char *digits = name + prefix;
    const size_t count = std::strlen(digits);
    return count >= 1 && count <= 16 && std::strspn(digits, "0123456789abcdef") == count;
}

} // namespace

struct StreamingSave::Private
{
    QString folder;
    QString name;
    const Clock *clock = nullptr;
    bool alwaysPrefix = false;
    int dirFd = -1;
    int fd = -1;
    QByteArray temporaryName;
    struct stat folderIdentity {};
    qint64 written = 0;
    qint64 writebackStart = 0; // what lies before has been handed to the disk
    bool finished = false;

    ~Private()
    {
        if (!finished)
            discard();
    }

    // Closes everything and removes the temporary file; never throws.
    void discard() noexcept
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (dirFd >= 0) {
            if (!temporaryName.isEmpty())
                ::unlinkat(dirFd, temporaryName.constData(), 0);
            ::close(dirFd);
        }
        dirFd = -1;
        temporaryName.clear();
        finished = true;
    }

    [[noreturn]] void fail(const QString &what, int error, const QString &path)
    {
        discard();
        throw FileSystemError(what + QStringLiteral(": ") + systemError(error), path);
    }

    QString temporaryPath() const { return folder + QLatin1Char('/') + QFile::decodeName(temporaryName); }
};

StreamingSave::StreamingSave(QString folder, QString cleanedName, const Clock &clock, bool alwaysPrefix)
    : d(std::make_unique<Private>())
{
    d->folder = std::move(folder);
    d->name = std::move(cleanedName);
    d->clock = &clock;
    d->alwaysPrefix = alwaysPrefix;
    if (d->name.isEmpty() || d->name.contains(QLatin1Char('/'))) {
        d->finished = true;
        throw FileSystemError(QStringLiteral("Not a plain file name"), d->name);
    }

    // Everything below works relative to the folder opened here, so the
    // temporary file is found again for removal even if the folder moves.
    d->dirFd = ::open(QFile::encodeName(d->folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->dirFd < 0)
        d->fail(QStringLiteral("Cannot open folder"), errno, d->folder);
    if (::fstat(d->dirFd, &d->folderIdentity) != 0)
        d->fail(QStringLiteral("Cannot open folder"), errno, d->folder);

    for (int attempt = 0; d->fd < 0; ++attempt) {
        const QByteArray candidate = QByteArray(kPartialFilePrefix)
                                     + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        const int fd = ::openat(d->dirFd, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            d->fd = fd;
            d->temporaryName = candidate;
        } else if (errno != EEXIST || attempt >= 16) {
            d->fail(QStringLiteral("Cannot create file"), errno, d->folder + QLatin1Char('/') + QFile::decodeName(candidate));
        }
    }
}

StreamingSave::~StreamingSave() = default;

void StreamingSave::append(const QByteArray &chunk)
{
    if (d->finished)
        throw FileSystemError(QStringLiteral("The save has already ended"), d->folder + QLatin1Char('/') + d->name);
    const char *data = chunk.constData();
    qint64 remaining = chunk.size();
    while (remaining > 0) {
        const ssize_t count = ::write(d->fd, data, static_cast<size_t>(std::min<qint64>(remaining, 1 << 30)));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            d->fail(QStringLiteral("Cannot write file"), errno, d->temporaryPath());
        }
        data += count;
        remaining -= count;
        d->written += count;
    }
    if (d->written - d->writebackStart >= kWritebackStep) {
#ifdef __linux__
        // Starts the writeback without waiting for it; a failure here only
        // leaves more for the flush at the end, which reports errors.
        ::sync_file_range(d->fd, d->writebackStart, d->written - d->writebackStart, SYNC_FILE_RANGE_WRITE);
#endif
        d->writebackStart = d->written;
    }
}

qint64 StreamingSave::written() const
{
    return d->written;
}

SavedFile StreamingSave::commit()
{
    return commit(d->clock->millisecondsSinceEpoch());
}

SavedFile StreamingSave::commit(qint64 collisionMilliseconds)
{
    if (d->finished)
        throw FileSystemError(QStringLiteral("The save has already ended"), d->folder + QLatin1Char('/') + d->name);

    if (::fsync(d->fd) != 0)
        d->fail(QStringLiteral("Cannot flush file"), errno, d->temporaryPath());
    const int fd = d->fd;
    d->fd = -1;
    if (::close(fd) != 0)
        d->fail(QStringLiteral("Cannot close file"), errno, d->temporaryPath());

    // A folder removed or replaced meanwhile: the file would land where nobody
    // looks for it.
    struct stat now {};
    if (::stat(QFile::encodeName(d->folder).constData(), &now) != 0)
        d->fail(QStringLiteral("Folder is gone"), errno, d->folder);
    if (now.st_dev != d->folderIdentity.st_dev || now.st_ino != d->folderIdentity.st_ino)
        d->fail(QStringLiteral("Folder is gone"), ENOENT, d->folder);

    QString finalName;
    int error = 0;
    if (!d->alwaysPrefix) {
        const QString plainPath = d->folder + QLatin1Char('/') + d->name;
        const QByteArray plain = QFile::encodeName(d->name);
        switch (claimName(d->dirFd, d->temporaryName, plain, error)) {
        case Claim::Done:
            finalName = d->name;
            break;
        case Claim::Failed:
            d->fail(QStringLiteral("Cannot save file"), error, plainPath);
        case Claim::Taken: {
            // A folder of that name is not taken by a file: the save fails.
            struct stat existing {};
            if (::fstatat(d->dirFd, plain.constData(), &existing, 0) == 0 && S_ISDIR(existing.st_mode))
                d->fail(QStringLiteral("Cannot save file"), EISDIR, plainPath);
            break;
        }
        }
    }
    if (finalName.isEmpty()) {
        for (int step = 0; finalName.isEmpty(); ++step) {
            const QString candidate = collisionName(collisionMilliseconds + step, d->name);
            switch (claimName(d->dirFd, d->temporaryName, QFile::encodeName(candidate), error)) {
            case Claim::Done:
                finalName = candidate;
                break;
            case Claim::Failed:
                d->fail(QStringLiteral("Cannot save file"), error, d->folder + QLatin1Char('/') + candidate);
            case Claim::Taken:
                if (step >= kMaximumPrefixSteps)
                    d->fail(QStringLiteral("Cannot save file"), EEXIST, d->folder + QLatin1Char('/') + candidate);
                break;
            }
        }
    }

    d->temporaryName.clear(); // it is the saved file now
    ::fsync(d->dirFd); // makes the new name durable; the data already is
    d->discard();
    return SavedFile{d->folder + QLatin1Char('/') + finalName, d->written};
}

void StreamingSave::abort()
{
    if (!d->finished)
        d->discard();
}

QCoro::Task<SavedFile> commitInBackground(std::shared_ptr<StreamingSave> save)
{
    // The clock belongs to this thread's objects: read here, not in the job.
    const qint64 now = save->d->clock->millisecondsSinceEpoch();
    std::function<SavedFile()> job = [save, now] { return save->commit(now); };
    co_return co_await onDiskThread(std::move(job));
}

SavedFile saveFile(const QString &folder, const QString &cleanedName, const QByteArray &bytes, const Clock &clock,
                   bool alwaysPrefix)
{
    StreamingSave save(folder, cleanedName, clock, alwaysPrefix);
    save.append(bytes);
    return save.commit();
}

void removeStalePartialSaves(const QString &folder, std::chrono::seconds maxAge)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *directory = ::fdopendir(dirFd);
    if (!directory) {
        ::close(dirFd);
        return;
    }
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(maxAge.count());
    while (const dirent *entry = ::readdir(directory)) {
        if (!isPartialSaveName(entry->d_name))
            continue;
        struct stat status {};
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(status.st_mode) && status.st_mtime < cutoff)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(directory); // closes dirFd too
}

} // namespace corvane
