// The hand-off to an EmDash site's admin editor: a new post opened in the browser, the text on
// the clipboard and the steps to type and paste the rest.
#pragma once

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan emDashHandoff(const PostVariant& variant,
                                        const ConnectedAccount& account);

}  // namespace tolvara
