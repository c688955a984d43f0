#pragma once

#include <QString>
#include <QStringList>

namespace corvane::logtext {

// The activity log's lines, and the few texts the error line shows that are
// Korean in every language: one function per line, word for word, so that a
// wording lives in one place and a log stays byte for byte the same.

// Settings
QString settingsFileSetAside(const QString &asideFile);
QString settingStoreFailed(const QString &failure);

// Bluetooth adapter
QString sendingAdapterState(const QString &state);
QString receivingAdapterState(const QString &status);
QString adapterRechecked(const QString &status);
QString bluetoothInitFailed(const QString &error); // error line
QString bluetoothReceiveInitFailed(); // error line
QString bluetoothSettingsToolMissing(const QStringList &programs);
QString bluetoothSettingsOpenFailed(const QString &failure);
QString bluetoothSettingsOpenRequested();

// Receiving switch
QString bluetoothUnusable();
QString checkBluetoothState();
QString clearingOldServices();
QString registeringReceiveService();
QString startingAdvertising();
QString receivingStarted(const QString &deviceName);
QString receivingStartFailed(const QString &error);
QString receivingStopped();
QString receivingStopFailed(const QString &error);
QString receivingAutoStarted();

// Transfer mode
QString fastWifiMode();
QString standardBluetoothMode();

// Receiving over Bluetooth
QString fastHandshakeHandedOut();
QString standardHandshakeHandedOut();
QString handshakeReadFailed(const QString &failure);
QString receiveInterrupted(const QString &name, qint64 receivedBytes);
QString receiveQueueOverflow(const QString &what);
QString saveFallsBackToTemporary(const QString &error);
QString receiveHeaderUnreadable(const QString &error);
QString metadataFileSkipped(const QString &name);
QString receiveStarted(const QString &name, qint64 announcedBytes);
QString receiveFinished(const QString &name);
QString fileSaveFailed(const QString &error); // error line too

// Receiving over Wi-Fi
QString fastReceiveNoAddress();
QString fastReceiveReady();
QString fastReceiveServerStopped(const QString &failure);
QString fastReceiveFinished(const QString &savedName);
// Why an upload failed, by the platform error's code; empty for a code without words of its own.
QString uploadFailureCauseWords(const QString &code);
QString uploadFileUnsavable(const QString &systemMessage, const QString &code);

// Save folder
QString folderPickerOpened();
QString folderPickCancelled();
QString saveFolderChanged(const QString &folder);
QString folderPickFailed(const QString &error);
QString folderPickFailedShown(const QString &error); // error line
QString saveFolderUnreachable(const QString &error);
QString temporarySaveFolderUsed(const QString &folder);

// Start at login
QString autoStartFailed(const QString &error);
QString homeNotFound();
QString autoStartRegistered();
QString autoStartRemoved();

// Phone scan
QString phoneScanUnavailable();
QString phoneScanStarted();
QString phoneScanFailed(const QString &failure);
QString phoneScanStopped();
QString phoneFound(const QString &label);

// Sending
QString noFileSelected();
// A file that was gone or could not be read when the run reached it.
QString fileSkipped(const QString &path);
QString sendStarted(qsizetype fileCount, const QString &phoneLabel);
QString sendStoppingScan();
QString sendConnecting(const QString &phoneLabel);
QString phoneConnected(const QString &phoneLabel);
QString sendCheckingServices();
QString transferCharacteristicMissing();
QString fastWifiConnectFailed();
QString sendReady(qint64 packetBytes);
QString fastWifiSendFailed();
QString selectionSent(qsizetype fileCount);
QString sendCancelled(const QString &name);
QString selectionSendFailed(const QString &failure);
QString phoneDisconnectFailed(const QString &failure);
QString fileSendStarted(const QString &name, qint64 bytes);
QString fileSent(const QString &name);

// Sending over Wi-Fi
enum class UploadStage { Prepare, Connect, Send, Response };

QString phoneRecordEmpty();
QString phoneRecordNotAnObject();
QString phoneRecordNotFast();
QString phoneRecordNoAddress();
QString readingPhoneRecord();
QString fastSendUsing(const QString &host);
QString phoneRecordReadFailed(const QString &failure);
QString httpSendStarted(const QString &name, qint64 bytes);
QString httpConnecting(const QString &hostPortPath);
QString httpConnected(const QString &name);
QString httpUploadStarted(const QString &name, qint64 bytes);
QString httpResponse(int status, const QString &body);
QString httpSent(const QString &name);
QString httpSendFailed(UploadStage stage, const QString &name, const QString &failure);
QString httpUploadFailed(const QString &failure);

} // namespace corvane::logtext
