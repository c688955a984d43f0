#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

struct BluetoothSettingsCommand
{
    QString program;
    QStringList arguments;
};

// The program that opens the system's Bluetooth settings: on macOS `open`
// with the settings pane's URL; on Linux the desktop's own settings tool,
// chosen from XDG_CURRENT_DESKTOP.
BluetoothSettingsCommand bluetoothSettingsCommand(const std::optional<QString> &desktop);

} // namespace corvane
