#include "platform/process_runner.h"

#include "platform/async.h"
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
    bool started = false;
    QObject::connect(&process, &QProcess::started, &process, [&started] { started = true; });
    process.start();
    if (process.state() == QProcess::Starting) {
        // A program that cannot be executed reports an error and never
        // `started`: wait for whichever comes first, from the event loop.
        SingleWaiter settled(PlatformError(QStringLiteral("process-start-failed"), QStringLiteral("The process was destroyed"), program));
        QObject context; // the connections and a queued wake end with this block
        const auto wakeLater = [&context, &settled] {
            QMetaObject::invokeMethod(&context, [&settled] { settled.wake(); }, Qt::QueuedConnection);
        };
        QObject::connect(&process, &QProcess::started, &context, wakeLater);
        QObject::connect(&process, &QProcess::errorOccurred, &context, wakeLater);
        co_await settled.wait();
    }
    if (!started)
        throw PlatformError(QStringLiteral("process-start-failed"), process.errorString(), program);
    co_await qCoro(process).waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit)
        throw PlatformError(QStringLiteral("process-crashed"), process.errorString(), program);
    co_return ProcessResult{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace corvane
