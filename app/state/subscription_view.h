// The account card's line about the plan the account pays for on its network.
#pragma once

#include <string>

#include "model/connected_account.h"

namespace tolvara {

class PlatformAdapter;

// Empty for a network without plans (or without an adapter).
[[nodiscard]] std::string subscriptionCardLine(const PlatformAdapter* adapter,
                                               const ConnectedAccount& account);

}  // namespace tolvara
