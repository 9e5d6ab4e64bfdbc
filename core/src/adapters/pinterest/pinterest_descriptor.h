// What a Pin may hold: a title, a description, a link, one image, a carousel of up to five or
// one video, and the board, section and video-cover options.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor pinterestDescriptor();

}  // namespace tolvara
