// Binds the rendition steps to the workspace's services for the running application. A step
// left unbound is skipped by the sequences.
#pragma once

#include "state/renditions/post_renditions.h"
#include "state/renditions/rendition_services.h"

namespace tolvara {

[[nodiscard]] RenditionSteps realRenditionSteps(const RenditionServices& services);

}  // namespace tolvara
