#pragma once

#include "platform/discovered_phone.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

// Shows the phone sheet over the page and hands back the phone the user
// picked, or none when the sheet was dismissed (or went away with the page).
class PhoneSheetHost
{
public:
    virtual ~PhoneSheetHost() = default;
    virtual QCoro::Task<std::optional<DiscoveredPhone>> showPhoneSheet(std::optional<DiscoveredPhone> choice) = 0;
};

} // namespace corvane
