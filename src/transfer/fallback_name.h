#pragma once

namespace corvane {

// Stands in for a file name that a sender left out, or that cleans to nothing.
inline constexpr auto kFallbackFileName = "received.bin";

} // namespace corvane
