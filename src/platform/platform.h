#pragma once

#include <functional>
#include <memory>

namespace corvane {

class BleCentral;
class BlePeripheral;
class Clock;
class Environment;
class FolderPicker;
class NetworkInfo;
class PreferencesStore;
class ProcessRunner;

// The platform services the application works with. Non-owning: whoever builds
// the bundle (the window's root, or a test) keeps the services alive longer than
// the application. The role factories may raise PlatformError.
struct Platform
{
    Clock *clock = nullptr;
    Environment *environment = nullptr;
    PreferencesStore *preferences = nullptr;
    ProcessRunner *processes = nullptr;
    NetworkInfo *network = nullptr;
    FolderPicker *folderPicker = nullptr;
    std::function<std::unique_ptr<BleCentral>()> createCentral;
    std::function<std::unique_ptr<BlePeripheral>()> createPeripheral;
};

} // namespace corvane
