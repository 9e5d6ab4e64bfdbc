// The hand-off into the WordPress editor: the site's new-post page (or the hosted service's
// Press This page) with the title and text filled in, the rest on the clipboard.
#pragma once

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan wordPressHandoff(const PostVariant& variant,
                                           const ConnectedAccount& account);

}  // namespace tolvara
