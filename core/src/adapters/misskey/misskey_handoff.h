// The hand-off plan of the Misskey family: the server's share page with the text filled in.
#pragma once

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan misskeyHandoff(const PostVariant& variant,
                                         const ConnectedAccount& account);

}  // namespace tolvara
