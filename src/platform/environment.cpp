/*
 * Reads the process environment and Qt's paths afresh on each call; nothing is cached here.
 */
#include "platform/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace corvane {

std::optional<QString> SystemEnvironment::variable(const QString &name) const
{
    const QByteArray key = name.toLocal8Bit();
    // A variable that is set but empty yields an empty string, not nullopt.
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

QString SystemEnvironment::currentDirectory() const
{
    return QDir::currentPath();
}

QString SystemEnvironment::temporaryDirectory() const
{
    return QDir::tempPath();
}

QString SystemEnvironment::executablePath() const
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty when the path names no existing file; the unresolved path then
    // stands in.
    return resolved.isEmpty() ? path : resolved;
}

} // namespace corvane
