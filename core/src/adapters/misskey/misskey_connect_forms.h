// The two sign-in forms of the Misskey family: browser sign-in (MiAuth) or a pasted access
// token, and a hand-off account that only names its server.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

// Where the browser sign-in returns: the loopback relay, or the application's own address.
inline constexpr const char* kMisskeyLoopbackRedirect = "http://127.0.0.1:52771/callback";
inline constexpr const char* kMisskeyCustomSchemeRedirect = "tolvara://callback";

[[nodiscard]] std::vector<ConnectSpec> misskeyConnectSpecs();

}  // namespace tolvara
