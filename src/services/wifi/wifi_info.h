#pragma once

#include "platform/lifetime.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

class NetworkInfo;

// The name of the current Wi-Fi network, as the receive tab shows it.
class WifiInfo final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WifiInfo)
public:
    explicit WifiInfo(NetworkInfo &network, QObject *parent = nullptr);
    ~WifiInfo() override;

    // None when unknown, or when the last query found no name.
    const std::optional<QString> &name() const { return m_name; }
    bool isRefreshing() const { return m_refreshing; }

    // Asks the system again; a failed query counts as no name.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    NetworkInfo &m_network;
    std::optional<QString> m_name;
    bool m_refreshing = false;
    Lifetime m_lifetime; // last: see Lifetime
};

// The Wi-Fi name as shown: trimmed; none for nothing, blanks or "<unknown ssid>";
// double quotes removed at both ends (those inside stay).
std::optional<QString> cleanWifiName(const std::optional<QString> &answer);

} // namespace corvane
