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
    Q_EMIT fileReceived(file);
}

} // namespace corvane
