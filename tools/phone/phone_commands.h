#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane::phone {

// One command of corvane-phone. run() gets the arguments after the command
// name and yields the exit code, or nothing to keep the process running.
struct Command
{
    QString name;
    QString summary;
    QCoro::Task<std::optional<int>> (*run)(QStringList arguments);
};

const QList<Command> &commands();

// Writes one line to standard output at once (tests read it while we run).
void printLine(const QString &line);

} // namespace corvane::phone
