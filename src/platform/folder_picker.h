#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

// The native folder and file chooser: opens at a directory, returns the
// chosen path (or paths) or nothing when the user cancels.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickFolder(std::optional<QString> initialDirectory) = 0;
    // Existing files, several at once; empty when the user cancels.
    virtual QCoro::Task<QStringList> pickFiles(QString initialDirectory) = 0;
};

} // namespace corvane
