// The Lemmy hand-off: the instance's Create post page with the post filled in.
#pragma once

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan lemmyHandoff(const PostVariant& variant, const ConnectedAccount& account);

}  // namespace tolvara
