// The Telegram network as the rest of the system sees it: limits, the eleven send options and
// the two sign-in forms (own bot, or the share page).
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr int kTelegramTextUnits = 4096;     // UTF-16 code units of a text message
inline constexpr int kTelegramCaptionUnits = 1024;  // of a caption
inline constexpr std::size_t kTelegramAlbumFiles = 10;
inline constexpr std::int64_t kTelegramPhotoBytes = 10485760;
inline constexpr std::int64_t kTelegramFileBytes = 52428800;
inline constexpr std::string_view kTelegramShortLinks = "https://t.me";

[[nodiscard]] PlatformDescriptor telegramDescriptor();
[[nodiscard]] std::vector<ConnectSpec> telegramConnectSpecs();

}  // namespace tolvara
