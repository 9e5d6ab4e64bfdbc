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

// Form values for reconnecting through the browser alone, or nullopt when the user has to see
// the form (hand-off account, no browser step, typed keys/token/password, or a required field
// we cannot refill). Credentials are never pre-filled. `fieldSources`: field key -> config or
// secrets key.
[[nodiscard]] std::optional<std::map<std::string, std::string>> browserReconnectInput(
    const std::vector<ConnectSpec>& specs, const ConnectedAccount& account,
    const AccountSecrets& secrets, const std::map<std::string, std::string>& fieldSources);

}  // namespace tolvara
