#pragma once

#include "core/app_text.h"
#include "core/language.h"
#include "core/transfer_mode.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace corvane {

class Application;
class AutoStart;
class BluetoothRoles;
class FolderFiles;
class IncomingProgress;
class PhoneScanner;
class ReceiveSwitch;
class ReceivedFiles;
class SaveFolder;
class SendJob;
class TransferEndingLine;
class TransferHistory;
class WifiInfo;

// The page as the widgets read it: the services of the application, read
// only, and the labels computed from them. changed() comes at most about
// once per display frame, however often the services change.
class PageModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageModel)
public:
    explicit PageModel(const Application &application, QObject *parent = nullptr);

    Language language() const;
    AppText text() const;

    const BluetoothRoles &bluetooth() const;
    const ReceiveSwitch &receiving() const;
    const IncomingProgress &incoming() const;
    const ReceivedFiles &receivedFiles() const;
    const WifiInfo &wifi() const;
    const SaveFolder &saveFolder() const;
    const FolderFiles &folderFiles() const;
    const PhoneScanner &scanner() const;
    const AutoStart &autoStart() const;
    const TransferHistory &history() const;
    const std::optional<QString> &errorLine() const;
    const QStringList &logLines() const;
    TransferMode mode() const;
    // The running send, if any.
    const SendJob *sendJob() const;
    bool isSending() const { return sendJob() != nullptr; }

    // The header's Bluetooth label in the interface's language.
    QString bluetoothStatusText() const;
    bool bluetoothOn() const;
    // The workspace folder, or a note while it is not known yet.
    QString folderText() const;
    // The receive tab's error line: the error line, else a note while files
    // go to the temporary folder; none when all is well.
    std::optional<QString> receiveErrorLine() const;

    // The progress block: the send while one runs, else the incoming transfer.
    bool transferProgressActive() const;
    double transferProgressValue() const;
    QString transferProgressStatus() const;
    QString transferProgressLabel() const;
    QString receiveProgressLabel() const;
    QString sendProgressLabel() const;
    // While a send runs: the file going out and "2 of 3"; empty otherwise.
    QString sendProgressFileLine() const;
    // How the last transfer ended, for a few seconds after; empty otherwise.
    QString endingLine() const;
    bool endingIsFailure() const;
    // Bytes done and in all of the transfer the block shows.
    qint64 progressDone() const;
    qint64 progressTotal() const;

    // changed() signals delivered so far.
    quint64 rebuildCount() const { return m_rebuildCount; }
    // A rebuild soon, as after a change of any service.
    void scheduleRebuild();

Q_SIGNALS:
    void changed();

private:
    const Application &m_application;
    QTimer m_rebuildTimer;
    QElapsedTimer m_sinceLastRebuild;
    quint64 m_rebuildCount = 0;
};

} // namespace corvane
