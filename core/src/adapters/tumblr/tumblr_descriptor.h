// What a Tumblr post may hold: text blocks, up to 30 pictures and one video, a title, tags in
// their own field, the post's link as a link card, and the post type, state and source options.
#pragma once

#include "adapters/tumblr/tumblr_api.h"
#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor tumblrDescriptor(const TumblrHosts& hosts = {});

}  // namespace tolvara
