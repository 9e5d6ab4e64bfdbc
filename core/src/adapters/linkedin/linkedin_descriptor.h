// What the LinkedIn adapter declares about LinkedIn: one post of up to 3,000 characters with one
// video, up to twenty images or a link card; the daily call budget; the post options.
#pragma once

#include <cstdint>
#include <string>

#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr int kLinkedInMaxText = 3000;
inline constexpr std::int64_t kLinkedInMaxPixels = 36'152'320;
inline constexpr std::int64_t kLinkedInMinVideoBytes = 75'000;
inline constexpr std::int64_t kLinkedInMinVideoMs = 3000;
inline constexpr std::size_t kLinkedInMaxAltText = 4086;

[[nodiscard]] PlatformDescriptor linkedInDescriptor(
    const std::string& webHost = "https://www.linkedin.com");

}  // namespace tolvara
