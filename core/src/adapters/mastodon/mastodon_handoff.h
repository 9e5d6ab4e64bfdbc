// The hand-off plan for an account that posts by hand: the server's share page on Mastodon
// itself, the share sheet when there are files, otherwise the text on the clipboard.
#pragma once

#include <string>

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan mastodonHandoff(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const std::string& platformId);

}  // namespace tolvara
