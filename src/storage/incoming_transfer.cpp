/*
 * Takes one file from its announcement to its saved name: open() starts a StreamingSave, append()
 * feeds it and finish() hands it to a background commit. The held save decides what append() does:
 * while it is there bytes are written, and once fail(), discard() or finish() has let go of it
 * they are only counted. A write failure is kept and raised by finish(), not by append().
 */
#include "storage/incoming_transfer.h"

#include "storage/file_names.h"
#include "storage/folder_scan.h"
#include "platform/errors.h"

#include <QFileInfo>

namespace corvane {

// The skip test reads m_name because name has been moved from by then; this relies on m_name being
// declared before m_skipped.
IncomingTransfer::IncomingTransfer(std::optional<QString> name, qint64 announcedSize)
    : m_name(std::move(name))
    , m_announcedSize(announcedSize)
    , m_skipped(m_name && isIgnoredSystemFile(*m_name))
{
}

IncomingTransfer::~IncomingTransfer() = default;

QString IncomingTransfer::cleanedName() const
{
    return sanitizeFileName(m_name.value_or(QString::fromLatin1(kFallbackFileName)));
}

double IncomingTransfer::progress() const
{
    return m_announcedSize == 0 ? 0.0 : static_cast<double>(m_received) / static_cast<double>(m_announcedSize);
}

void IncomingTransfer::open(const QString &folder, const Clock &clock, bool alwaysPrefix)
{
    const QString name = cleanedName();
    // With a forced prefix the plain name is not the one saved under, so a folder holding it is no
    // obstacle.
    if (!alwaysPrefix && QFileInfo(folder + QLatin1Char('/') + name).isDir())
        throw FileSystemError(QStringLiteral("Cannot save file: a folder has that name"), folder + QLatin1Char('/') + name);
    m_save = std::make_shared<StreamingSave>(folder, name, clock, alwaysPrefix);
}

void IncomingTransfer::fail(std::exception_ptr error)
{
    m_save.reset();
    m_failure = std::move(error);
}

void IncomingTransfer::discard()
{
    m_save.reset();
    m_failure = nullptr;
    m_discarded = true;
}

void IncomingTransfer::append(const QByteArray &bytes)
{
    m_received += bytes.size();
    if (!m_save)
        return;
    try {
        m_save->append(bytes);
    } catch (const FileSystemError &) {
        fail(std::current_exception());
    }
}

QCoro::Task<SavedFile> IncomingTransfer::finish()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (!m_save)
        throw StateError(QStringLiteral("The transfer has nothing to save"));
    // Once the save is moved out, the coroutine no longer touches this object; a second finish()
    // finds no save and raises StateError.
    std::shared_ptr<StreamingSave> save = std::move(m_save);
    co_return co_await commitInBackground(std::move(save));
}

} // namespace corvane
