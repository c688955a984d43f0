/*
 * Keeps the newest transfers in memory and mirrors them in a file with the oldest line first.
 * record(), clear() and load() change m_entries on the caller's side and leave the file to jobs on
 * m_writer, which work on copies and do not touch the object. Call load() before the first
 * record(): its read is queued at once, so later appends are not in what it reads, whereas an
 * earlier one would be listed twice.
 */
#include "services/history/transfer_history.h"

#include "platform/environment.h"
#include "storage/file_operations.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "corvane.history", QtInfoMsg)

struct LoadedHistory
{
    QList<TransferEvent> newestFirst;
    // Counts the non-blank lines, readable or not, because the rewrite rule goes by the length of
    // the file.
    qsizetype lines = 0;
};

LoadedHistory readHistory(const QString &path)
{
    LoadedHistory result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result; // none yet
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        ++result.lines;
        // The file runs from oldest to newest, so prepending turns it round and the cut below
        // drops the oldest.
        if (std::optional<TransferEvent> event = parseHistoryLine(line))
            result.newestFirst.prepend(std::move(*event));
        else
            qCInfo(lcHistory) << "skipped an unreadable history line in" << path;
    }
    if (result.newestFirst.size() > TransferHistory::kKeptEntries)
        result.newestFirst.resize(TransferHistory::kKeptEntries);
    return result;
}

void appendLine(const QString &path, const QByteArray &line)
{
    try {
        createDirectories(QFileInfo(path).absolutePath());
        QFile file(path);
        // The line and its newline go out in one write, and a short count is logged just like a
        // failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line + '\n') != line.size() + 1)
            qCWarning(lcHistory) << "history not written:" << file.errorString();
    } catch (const std::exception &error) {
        qCWarning(lcHistory) << "history not written:" << error.what();
    }
}

void replaceHistory(const QString &path, const QByteArray &content)
{
    try {
        createDirectories(QFileInfo(path).absolutePath());
        replaceWholeFile(path, content);
    } catch (const std::exception &error) {
        qCWarning(lcHistory) << "history not rewritten:" << error.what();
    }
}

} // namespace

TransferHistory::TransferHistory(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    // One thread: the jobs run in the order they were queued.
    m_writer.setMaxThreadCount(1);
}

TransferHistory::~TransferHistory()
{
    m_writer.waitForDone();
}

QString TransferHistory::defaultFilePath(const Environment &environment)
{
    // An unset variable becomes an empty string, which fails the test below just as a relative
    // path does.
    QString data = environment.variable(QStringLiteral("XDG_DATA_HOME")).value_or(QString());
    // The XDG rule: only an absolute path counts.
    if (!data.startsWith(QLatin1Char('/')))
        data = environment.variable(QStringLiteral("HOME")).value_or(QString()) + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Corvane/Corvane Receiver/transfer-history.jsonl");
}

QList<ReceivedFile> TransferHistory::receivedFiles(qsizetype count) const
{
    QList<ReceivedFile> files;
    for (const TransferEvent &event : m_entries) {
        if (files.size() >= count)
            break;
        if (event.direction == TransferDirection::Received && event.result == TransferResult::Done)
            files.append(ReceivedFile{event.fileName, event.size, event.savedPath});
    }
    return files;
}

QCoro::Task<> TransferHistory::load()
{
    const LifetimeGuard alive = m_lifetime.guard();
    const QString path = m_filePath;
    const QFuture<LoadedHistory> future = QtConcurrent::run(&m_writer, [path] { return readHistory(path); });
    const LoadedHistory read = co_await future;
    if (!alive)
        co_return;
    // Added, not assigned: records made during the read have already raised the count, and they
    // stay in front in m_entries.
    m_linesInFile += read.lines;
    m_entries.append(read.newestFirst);
    if (m_entries.size() > kKeptEntries)
        m_entries.resize(kKeptEntries);
    rewriteIfFarOverCap();
    Q_EMIT changed();
    Q_EMIT loaded();
}

void TransferHistory::record(const TransferEvent &event)
{
    m_entries.prepend(event);
    if (m_entries.size() > kKeptEntries)
        m_entries.resize(kKeptEntries);
    const QString path = m_filePath;
    const QByteArray line = historyLine(event);
    // Queued ahead of the possible rewrite below, whose content already holds this event and so
    // replaces the appended line instead of doubling it.
    m_writer.start([path, line] { appendLine(path, line); });
    ++m_linesInFile;
    rewriteIfFarOverCap();
    Q_EMIT changed();
}

void TransferHistory::rewriteIfFarOverCap()
{
    // With 1000 kept and 500 spare, 1500 lines are left alone and 1501 are rewritten to at most
    // 1000. From 1000 lines, the next rewrite comes with the 501st further record.
    if (m_linesInFile <= kKeptEntries + kSlackLines)
        return;
    QByteArray content;
    // Goes from oldest to newest, so that later appends continue the order readHistory() relies
    // on.
    for (auto event = m_entries.crbegin(); event != m_entries.crend(); ++event)
        content += historyLine(*event) + '\n';
    const QString path = m_filePath;
    m_writer.start([path, content] { replaceHistory(path, content); });
    m_linesInFile = m_entries.size();
}

void TransferHistory::clear()
{
    m_entries.clear();
    m_linesInFile = 0;
    const QString path = m_filePath;
    m_writer.start([path] { replaceHistory(path, {}); });
    Q_EMIT changed();
}

QCoro::Task<> TransferHistory::written()
{
    // An empty job at the back of a one-thread queue finishes only after the jobs queued before
    // it.
    const QFuture<void> future = QtConcurrent::run(&m_writer, [] {});
    co_await future;
}

} // namespace corvane
