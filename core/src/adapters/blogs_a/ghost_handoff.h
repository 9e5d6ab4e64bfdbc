// The hand-off into the Ghost editor: its new-post page, with the post on the clipboard (the
// editor cannot be filled in from a link).
#pragma once

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan ghostHandoff(const PostVariant& variant, const ConnectedAccount& account);

}  // namespace tolvara
