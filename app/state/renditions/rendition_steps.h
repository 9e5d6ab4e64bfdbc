// The rendition steps the running application uses, bound to the workspace's services. The
// sequences (post_renditions.h) run them; a step not bound here is skipped.
#pragma once

#include "state/renditions/post_renditions.h"
#include "state/renditions/rendition_services.h"

namespace tolvara {

[[nodiscard]] RenditionSteps realRenditionSteps(const RenditionServices& services);

}  // namespace tolvara
