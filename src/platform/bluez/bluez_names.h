/*
 * D-Bus names used to talk to bluetoothd: its service name, its own interfaces and the two
 * standard freedesktop ones. They are compile-time Latin-1 views that compare directly with a
 * QString; where an API needs a real QString, the caller converts them explicitly.
 */
#pragma once

#include <QLatin1StringView>

namespace corvane::bluez {

inline constexpr QLatin1StringView kService{"org.bluez"};
inline constexpr QLatin1StringView kAdapterInterface{"org.bluez.Adapter1"};
inline constexpr QLatin1StringView kDeviceInterface{"org.bluez.Device1"};
inline constexpr QLatin1StringView kGattManagerInterface{"org.bluez.GattManager1"};
inline constexpr QLatin1StringView kAdvertisingManagerInterface{"org.bluez.LEAdvertisingManager1"};
inline constexpr QLatin1StringView kGattServiceInterface{"org.bluez.GattService1"};
inline constexpr QLatin1StringView kGattCharacteristicInterface{"org.bluez.GattCharacteristic1"};
inline constexpr QLatin1StringView kAdvertisementInterface{"org.bluez.LEAdvertisement1"};
inline constexpr QLatin1StringView kPropertiesInterface{"org.freedesktop.DBus.Properties"};
inline constexpr QLatin1StringView kObjectManagerInterface{"org.freedesktop.DBus.ObjectManager"};

} // namespace corvane::bluez
