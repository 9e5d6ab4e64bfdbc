// The Discord network as the rest of the system sees it: limits, options and the sign-in form.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr int kDiscordMessageUnits = 2000;  // UTF-16 code units per message
inline constexpr int kDiscordFilesPerMessage = 10;

[[nodiscard]] PlatformDescriptor discordDescriptor();
[[nodiscard]] std::vector<ConnectSpec> discordConnectSpecs();

}  // namespace tolvara
