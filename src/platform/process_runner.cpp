#include "platform/process_runner.h"

#include "platform/errors.h"

#include <QProcess>

#include <QCoro/QCoroProcess>

namespace corvane {

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start();
    if (!started)
        throw PlatformError(QStringLiteral("process-start-failed"), process.errorString(), program);
    co_await qCoro(process).waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit)
        throw PlatformError(QStringLiteral("process-crashed"), process.errorString(), program);
    co_return ProcessResult{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace corvane
