#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

struct BluetoothSettingsCommand
{
    QString program;
    QStringList arguments;
};

// The programs that open the system's Bluetooth settings, the desktop's own
// first: on macOS `open` with the settings pane's URL; on Linux the settings
// tools of GNOME and KDE (the one of XDG_CURRENT_DESKTOP first) and Blueman.
QList<BluetoothSettingsCommand> bluetoothSettingsCommands(const std::optional<QString> &desktop);

// The first of commands whose program is an executable file in a folder of
// searchPath (the form of PATH), with that file as its program; none when no
// tool is installed. An empty searchPath names no folder.
std::optional<BluetoothSettingsCommand> installedBluetoothSettingsCommand(const QList<BluetoothSettingsCommand> &commands,
                                                                          const QString &searchPath);

} // namespace corvane
