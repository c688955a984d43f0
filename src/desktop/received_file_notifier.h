#pragma once

#include "core/app_text.h"
#include "core/received_file.h"
#include "core/transfer_event.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class OrgFreedesktopNotificationsInterface;

namespace corvane {

class FileOpener;

// Desktop notifications through the notification server of the session
// (org.freedesktop.Notifications): one for files received within a few
// seconds of each other, with "Open" and "Show in folder" for one file and
// "Show in folder" for several, and one for each send run. Without a server
// nothing is shown and nothing is reported.
class ReceivedFileNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceivedFileNotifier)
public:
    static inline const QString kApplicationName = QStringLiteral("Corvane Receiver");

    // Files received no further apart than this make one notification.
    static constexpr std::chrono::milliseconds kBatchWindow{2500};

    ReceivedFileNotifier(const QDBusConnection &bus, FileOpener &opener, std::chrono::milliseconds batchWindow = kBatchWindow,
                         QObject *parent = nullptr);
    ~ReceivedFileNotifier() override;

    // Adds file to the notification of the files arriving now, shown in
    // text's language once none has come for the batch window.
    void notify(const ReceivedFile &file, const AppText &text);
    // The notification of a send run's end, at once.
    void notifySendRun(const SendRunEnding &ending, const AppText &text);

    // Notification body for a file: name and size; markup-escaped where the server reads markup.
    static QString body(const ReceivedFile &file, bool markup);
    // For several files: their names, the first few of them.
    static QString body(const QList<ReceivedFile> &files, bool markup);

private:
    // What a notification's actions act on: one file, or the folder of several.
    struct Target
    {
        QString path;
        bool severalFiles = false;
    };
    void showBatch();
    // files give the body: one file's name and size, or several names.
    QCoro::Task<> show(Target target, QList<ReceivedFile> files, QString summary, QStringList actions, QString category);
    void handleAction(uint id, const QString &action);

    std::unique_ptr<OrgFreedesktopNotificationsInterface> m_server;
    FileOpener &m_opener;
    std::optional<bool> m_bodyMarkup; // asked once per server
    QHash<uint, Target> m_targets; // notification id → what it acts on, while it may be acted on
    QList<ReceivedFile> m_batch; // received, not yet notified
    AppText m_batchText{Language::Korean};
    QTimer m_batchTimer;
    std::chrono::milliseconds m_batchWindow;
    QElapsedTimer m_batchAge; // since the batch's first file
};

} // namespace corvane
