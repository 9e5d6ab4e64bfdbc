// Nostr as the registry describes it: the network's rules, its sign-in forms and the public
// addresses the adapter links to.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

// Free NIP-96 storage up to 20 MB a file; the default for accounts that name none.
inline constexpr const char* kNostrDefaultMediaServer = "https://nostr.build";
inline constexpr const char* kNostrDefaultMediaServerName = "nostr.build";
// Shows any note or profile by its NIP-19 text.
inline constexpr const char* kNostrWebViewer = "https://njump.me/";
inline constexpr const char* kNostrIntroPage = "https://nostr.how";
inline constexpr const char* kNostrWebClient = "https://primal.net";
inline constexpr const char* kNostrAndroidApp = "com.vitorpamplona.amethyst";

[[nodiscard]] PlatformDescriptor nostrDescriptor();
[[nodiscard]] std::vector<ConnectSpec> nostrConnectSpecs();

}  // namespace tolvara
