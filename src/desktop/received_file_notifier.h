#pragma once

#include "core/received_file.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class OrgFreedesktopNotificationsInterface;

namespace corvane {

class AppText;
class FileOpener;

// A desktop notification for each received file, through the notification
// server of the session (org.freedesktop.Notifications), with the actions
// "Open" and "Show in folder". Without a server nothing is shown and nothing
// is reported.
class ReceivedFileNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceivedFileNotifier)
public:
    static inline const QString kApplicationName = QStringLiteral("Corvane Receiver");

    ReceivedFileNotifier(const QDBusConnection &bus, FileOpener &opener, QObject *parent = nullptr);
    ~ReceivedFileNotifier() override;

    // Starts the notification of file in text's language, without waiting.
    void notify(const ReceivedFile &file, const AppText &text);

    // Notification body for a file: name and size; markup-escaped where the server reads markup.
    static QString body(const ReceivedFile &file, bool markup);

private:
    QCoro::Task<> show(ReceivedFile file, QString summary, QStringList actions);
    void handleAction(uint id, const QString &action);

    std::unique_ptr<OrgFreedesktopNotificationsInterface> m_server;
    FileOpener &m_opener;
    std::optional<bool> m_bodyMarkup; // asked once per server
    QHash<uint, QString> m_paths; // notification id → file, while it may be acted on
};

} // namespace corvane
