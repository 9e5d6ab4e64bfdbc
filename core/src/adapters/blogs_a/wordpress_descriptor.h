// What WordPress takes: articles as block markup, posts with a title, media of every kind,
// tags, categories and server-held schedules, and the options of a post.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor wordPressDescriptor();

}  // namespace tolvara
