#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace corvane {

// One receiver per user session: two would advertise the same device name and
// fight over the Bluetooth service. The first instance listens on a local
// socket; a later one asks it to come forward and steps aside.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    // The session's socket, in the user's runtime folder (XDG_RUNTIME_DIR),
    // for the program at executablePath: one name for the installed program,
    // and one of its own for a program run from the build tree it was built
    // in, so that a build under test is never taken for the installed one.
    static QString defaultSocketPath(const QString &executablePath);

    // True when this process is the one instance and now listens; false when
    // another one runs and has been asked to come forward.
    QCoro::Task<bool> claim();

Q_SIGNALS:
    // A later launch asked this instance to come forward.
    void activationRequested();

private:
    QCoro::Task<bool> askRunningInstance();
    void answer(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace corvane
