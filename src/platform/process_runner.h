#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace corvane {

struct ProcessResult
{
    int exitCode = 0;
    QString standardError;
};

// Runs a program by name with an argument list (no shell) and waits for it.
// A program that cannot be started raises PlatformError.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments) = 0;
};

class QProcessRunner final : public ProcessRunner
{
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;
};

} // namespace corvane
