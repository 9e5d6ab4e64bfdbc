// The two ways to add a Reddit account: the user's own installed app, or hand-off.
#pragma once

#include <vector>

#include "adapters/reddit/reddit_api.h"
#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> redditConnectSpecs(const RedditHosts& hosts);

}  // namespace tolvara
