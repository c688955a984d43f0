#pragma once

#include <QString>

namespace corvane {

// One received file: the name it was saved under and the bytes written.
struct ReceivedFile
{
    QString name;
    qint64 size = 0;
    // Where it was written (absolute), for opening it or showing it in a file manager.
    QString path;

    friend bool operator==(const ReceivedFile &, const ReceivedFile &) = default;
};

} // namespace corvane
