// The hand-off plan of Bluesky: the web composer with the text filled in; files are attached
// there by hand (the compose link cannot carry them).
#pragma once

#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan blueskyHandoff(const PostVariant& variant);

}  // namespace tolvara
