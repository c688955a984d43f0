#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace corvane {

// One receiver per user session: two would advertise the same device name and
// fight over the Bluetooth service. The first instance listens on a local
// socket; a later one asks it to come forward, hands it the files it was
// started with, and steps aside.
//
// On the socket, one request per connection, answered with "ok\n":
//   "activate\n"                      come forward (what earlier versions send)
//   "open\n" {file URL "\n"} "\n"      come forward with these files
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
    // another one runs and has been asked to come forward with files
    // (absolute paths), if any.
    QCoro::Task<bool> claim(QStringList files = {});

Q_SIGNALS:
    // A later launch asked this instance to come forward, with the absolute
    // paths it was given (none for a plain launch).
    void activationRequested(const QStringList &files);

private:
    QCoro::Task<bool> askRunningInstance(QByteArray request);
    void answer(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace corvane
