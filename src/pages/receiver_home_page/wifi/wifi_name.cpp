/*
 * Asks the platform for the current Wi-Fi name, cleans it and stores it for display, with a busy
 * flag raised around the query.
 */
#include "pages/receiver_home_page/wifi/wifi_name.h"

#include "pages/receiver_home_page/receiver_home_page_state.h"
#include "platform/network_info.h"

#include <QRegularExpression>

namespace corvane {

std::optional<QString> cleanWifiName(const std::optional<QString> &answer)
{
    if (!answer)
        return std::nullopt;
    QString name = answer->trimmed();
    if (name.isEmpty() || name == QLatin1String("<unknown ssid>"))
        return std::nullopt;
    // Trimming came first, so blanks inside the quotes stay: "Cafe "A" 5G" in outer quotes loses
    // just those.
    static const QRegularExpression outerQuotes(QStringLiteral("^\"+|\"+$"));
    return name.remove(outerQuotes);
}

QCoro::Task<> ReceiverHomePageState::refreshCurrentWifiInfo()
{
    if (mounted())
        setState([&] { isRefreshingWifi = true; });
    const LifetimeGuard alive = guard();
    std::optional<QString> name;
    try {
        name = cleanWifiName(co_await networkInfo->currentWifiName());
    } catch (const std::exception &) {
        // A failed query clears the name shown before.
        name = std::nullopt;
    }
    // After the wait, members may be touched only if this object still lives.
    if (!alive)
        co_return;
    if (mounted())
        setState([&] { currentWifiName = name; });
    if (mounted())
        setState([&] { isRefreshingWifi = false; });
}

} // namespace corvane
