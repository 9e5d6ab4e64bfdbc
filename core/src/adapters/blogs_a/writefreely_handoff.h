// The hand-off to a WriteFreely server: the post as Markdown on the clipboard (title as a
// heading) and the server opened in the browser.
#pragma once

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan writeFreelyHandoff(const PostVariant& variant,
                                             const ConnectedAccount& account);

}  // namespace tolvara
