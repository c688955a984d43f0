/*
 * Turns a finished transfer into one compact JSON line and back, using word tables shared by both
 * directions so that what is written can be read again. Writing never rejects an event, while
 * reading is strict: parse errors, missing members, wrong types and unknown words all surface as
 * exceptions that end in an empty optional. The cause table also supplies the keys under which
 * failure texts are looked up.
 */
#include "core/transfer_event.h"

#include "core/compact_json.h"

#include <utility>

namespace corvane {

namespace {

// Changing a word in these tables makes history lines already written with the old one unreadable.
constexpr std::pair<TransferDirection, const char *> kDirections[] = {
    {TransferDirection::Received, "received"},
    {TransferDirection::Sent, "sent"},
};
constexpr std::pair<TransferResult, const char *> kResults[] = {
    {TransferResult::Done, "done"},
    {TransferResult::Failed, "failed"},
    {TransferResult::Cancelled, "cancelled"},
};
constexpr std::pair<TransferMode, const char *> kModes[] = {
    {TransferMode::Standard, "standard"},
    {TransferMode::Fast, "fast"},
};
// These words also form the text-table keys built by failureCauseKey, so a change here must be
// matched there.
constexpr std::pair<FailureCause, const char *> kCauses[] = {
    {FailureCause::LinkLost, "linkLost"},
    {FailureCause::WritesRefused, "writesRefused"},
    {FailureCause::SaveFailed, "saveFailed"},
    {FailureCause::UploadFailed, "uploadFailed"},
    {FailureCause::SendFailed, "sendFailed"},
    {FailureCause::FileUnreadable, "fileUnreadable"},
};

template <typename Enum, std::size_t N>
const char *wordOf(const std::pair<Enum, const char *> (&words)[N], Enum value)
{
    for (const auto &[candidate, word] : words)
        if (candidate == value)
            return word;
    // A value without a row falls back to the first word, "done" in kResults, so a new enumerator
    // needs its row added.
    return words[0].second;
}

// Raises out_of_range for a word of a later version, so the line is skipped.
template <typename Enum, std::size_t N>
Enum valueOf(const std::pair<Enum, const char *> (&words)[N], const std::string &word)
{
    for (const auto &[value, candidate] : words)
        if (word == candidate)
            return value;
    throw std::out_of_range("unknown word");
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString text(const nlohmann::json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QByteArray historyLine(const TransferEvent &event)
{
    // The ordered variant keeps members in insertion order; plain json would sort them by key.
    nlohmann::ordered_json line;
    // Stored in UTC so that lines do not depend on the machine's time zone: 09:30:00.250 at UTC+9
    // is written as 00:30:00.250Z.
    line["time"] = utf8(event.finishedAt.toUTC().toString(Qt::ISODateWithMs));
    line["direction"] = wordOf(kDirections, event.direction);
    line["mode"] = wordOf(kModes, event.mode);
    line["phone"] = utf8(event.peer.name);
    line["phoneId"] = utf8(event.peer.id);
    line["file"] = utf8(event.fileName);
    line["size"] = event.size;
    line["result"] = wordOf(kResults, event.result);
    if (event.failure) {
        line["cause"] = wordOf(kCauses, event.failure->cause);
        line["reason"] = utf8(event.failure->detail);
    }
    if (!event.savedPath.isEmpty())
        line["path"] = utf8(event.savedPath);
    return compactJson(line);
}

std::optional<TransferEvent> parseHistoryLine(const QByteArray &line)
{
    try {
        const nlohmann::json record = nlohmann::json::parse(line.constBegin(), line.constEnd());
        TransferEvent event;
        // fromString reports bad text through an invalid date rather than an exception, hence the
        // separate check below.
        event.finishedAt = QDateTime::fromString(text(record.at("time")), Qt::ISODateWithMs).toLocalTime();
        if (!event.finishedAt.isValid())
            return std::nullopt;
        event.direction = valueOf(kDirections, record.at("direction").get<std::string>());
        event.mode = valueOf(kModes, record.at("mode").get<std::string>());
        event.peer = TransferPeer{text(record.at("phone")), text(record.at("phoneId"))};
        event.fileName = text(record.at("file"));
        event.size = record.at("size").get<qint64>();
        event.result = valueOf(kResults, record.at("result").get<std::string>());
        // Cause and reason are required for a failed transfer and ignored for the other results.
        if (event.result == TransferResult::Failed)
            event.failure = TransferFailure{valueOf(kCauses, record.at("cause").get<std::string>()), text(record.at("reason"))};
        // Looked up with find() because historyLine leaves the path out when it is empty; at()
        // would reject such lines.
        if (const auto path = record.find("path"); path != record.end())
            event.savedPath = text(*path);
        return event;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString failureCauseKey(FailureCause cause)
{
    const QString word = QString::fromLatin1(wordOf(kCauses, cause));
    // Only the first letter changes case: "writesRefused" becomes "W" plus "ritesRefused", giving
    // "failureWritesRefused".
    return QStringLiteral("failure") + word.left(1).toUpper() + word.mid(1);
}

} // namespace corvane
