/*
 * Keeps the received files in memory, newest first, by putting a new file at the front and a batch
 * of older ones at the back, with changed() after each update; an empty batch changes nothing and
 * emits nothing.
 */
#include "services/receive/received_files.h"

namespace corvane {

ReceivedFiles::ReceivedFiles(QObject *parent)
    : QObject(parent)
{
}

void ReceivedFiles::add(const ReceivedFile &file)
{
    m_recent.prepend(file);
    Q_EMIT changed();
}

void ReceivedFiles::addOlder(const QList<ReceivedFile> &files)
{
    if (files.isEmpty())
        return;
    m_recent.append(files);
    Q_EMIT changed();
}

void ReceivedFiles::clear()
{
    m_recent.clear();
    Q_EMIT changed();
}

} // namespace corvane
