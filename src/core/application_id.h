#pragma once

namespace corvane {

// The application's identity on the desktop: the desktop entry's and the
// metainfo's id, the icon name, the Wayland app id and the session bus name.
inline constexpr auto kApplicationId = "com.corvane.Receiver";

} // namespace corvane
