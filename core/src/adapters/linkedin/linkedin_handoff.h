// The LinkedIn hand-off: the share-offsite page for a bare link, the feed composer with the
// text otherwise, and the files to attach by hand.
#pragma once

#include "adapters/linkedin/linkedin_api.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

[[nodiscard]] HandoffPlan linkedInHandoff(const PostVariant& variant, const LinkedInHosts& hosts);

}  // namespace tolvara
