// The X hand-off: X's web composer with the text filled in.
#pragma once

#include <string>

#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan xHandoff(const PostVariant& variant, const std::string& webHost);

}  // namespace tolvara
