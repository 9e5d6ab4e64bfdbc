// Rebuilds the connect-form values of an account from its config and secrets, so that a
// reconnect only needs the user's approval in the browser.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/connected_account.h"

namespace tolvara {

// Nothing when a browser-only reconnect is impossible (a hand-off account, a form without the
// browser, an account connected with typed keys, a token or a password, or a required field
// that cannot be filled). Credentials are never pre-filled. `fieldSources` maps a field key to
// the config or secrets key holding its value.
[[nodiscard]] std::optional<std::map<std::string, std::string>> browserReconnectInput(
    const std::vector<ConnectSpec>& specs, const ConnectedAccount& account,
    const AccountSecrets& secrets, const std::map<std::string, std::string>& fieldSources);

}  // namespace tolvara
