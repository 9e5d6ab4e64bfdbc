// Posting to Tumblr by hand: its composer pre-filled through the share tool where that works
// (text, link, quote and chat posts, and photos placed on the user's media host), the share
// sheet or dragging for files, and numbered steps for what is left to do.
#pragma once

#include <optional>
#include <string>

#include "adapters/tumblr/tumblr_api.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

class AdapterContext;

[[nodiscard]] HandoffPlan tumblrHandoff(const PostVariant& variant, const TumblrHosts& hosts);
// With a media host, the photos go there first so that the share tool can fetch them.
[[nodiscard]] HandoffPlan tumblrPhotoHandoff(const PostVariant& variant, const TumblrHosts& hosts,
                                             AdapterContext& context);
// The composer page for the post's kind.
[[nodiscard]] std::string tumblrComposerFor(const PostVariant& variant, const TumblrHosts& hosts);

}  // namespace tolvara
