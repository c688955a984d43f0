#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvane {

// One phone as the central role reported it in a discovery event; kept as
// delivered. Two records denote the same phone when their peer ids are equal.
struct DiscoveredPhone
{
    QString peerId; // identifier text, 8-4-4-4-12 lower-case hex
    std::optional<QString> name;
    QList<QUuid> serviceUuids;

    bool samePhone(const DiscoveredPhone &other) const { return peerId == other.peerId; }
};

} // namespace corvane
