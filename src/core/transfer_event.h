#pragma once

#include "core/transfer_mode.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace corvane {

enum class TransferDirection { Received, Sent };

enum class TransferResult { Done, Failed, Cancelled };

// Why a transfer failed, as the page explains it in the interface language.
enum class FailureCause {
    LinkLost, // the Bluetooth link went down mid-file
    WritesRefused, // the phone wrote faster than its writes were handled
    SaveFailed, // the received file could not be written
    UploadFailed, // an upload from the phone broke off or was refused
    SendFailed, // a send to the phone broke off
    FileUnreadable, // a file to send was gone or could not be read, and was left out
};

struct TransferFailure
{
    FailureCause cause = FailureCause::SendFailed;
    QString detail; // the error's own text, as the log has it

    friend bool operator==(const TransferFailure &, const TransferFailure &) = default;
};

// The phone at the other end, as the services know it: a name when it gave
// one, and its id (a Bluetooth peer id or a network address).
struct TransferPeer
{
    QString name;
    QString id;

    // The name, else the id.
    QString label() const { return name.isEmpty() ? id : name; }
    friend bool operator==(const TransferPeer &, const TransferPeer &) = default;
};

// One file that finished travelling, either way: done, failed or cancelled.
struct TransferEvent
{
    TransferDirection direction = TransferDirection::Received;
    TransferMode mode = TransferMode::Standard;
    TransferPeer peer;
    QString fileName;
    qint64 size = 0; // the bytes saved for a received file; the file's length for a sent one
    TransferResult result = TransferResult::Done;
    std::optional<TransferFailure> failure; // with Failed only
    QDateTime finishedAt; // stamped where it is recorded
    QString savedPath; // a received file that was saved

    friend bool operator==(const TransferEvent &, const TransferEvent &) = default;
};

// The end of a send run: how many of its files went and how it ended.
struct SendRunEnding
{
    TransferMode mode = TransferMode::Standard;
    TransferPeer peer;
    int fileCount = 0;
    int sentCount = 0;
    QString lastFileName; // the file the run ended on
    TransferResult result = TransferResult::Done;
    std::optional<TransferFailure> failure;

    friend bool operator==(const SendRunEnding &, const SendRunEnding &) = default;
};

// One line of the history file (no newline), and back. A line that is not
// valid JSON or lacks a member or holds a word we do not know gives none.
QByteArray historyLine(const TransferEvent &event);
std::optional<TransferEvent> parseHistoryLine(const QByteArray &line);

// The text-table key of a cause ("failureLinkLost", ...).
QString failureCauseKey(FailureCause cause);

} // namespace corvane

Q_DECLARE_METATYPE(corvane::TransferEvent)
Q_DECLARE_METATYPE(corvane::SendRunEnding)
