// The constant description of Micropub sites: what a post may hold, the post options and the
// connect form.
#pragma once

#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

inline constexpr const char* kMicroblogDomain = "micro.blog";
inline constexpr const char* kMicroblogWebRoot = "https://micro.blog";
inline constexpr const char* kMicroblogMicropubEndpoint = "https://micro.blog/micropub";
inline constexpr const char* kTolvaraWebPage = "https://tolvara.app/";

[[nodiscard]] PlatformDescriptor micropubDescriptor();
[[nodiscard]] std::vector<ConnectSpec> micropubConnectSpecs();

// Micro.blog's own domain or a blog under it.
[[nodiscard]] bool isMicroblogHost(const std::string& host);

}  // namespace tolvara
