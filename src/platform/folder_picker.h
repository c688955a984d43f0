#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

// The native folder chooser: opens at a directory, returns the chosen path or
// nothing when the user cancels.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickFolder(std::optional<QString> initialDirectory) = 0;
};

} // namespace corvane
