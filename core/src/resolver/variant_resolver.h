// Turns one post into the variant one account receives: the target's overrides applied, media
// picked, text adapted and fitted to the network (one post, a thread, cut short, or left too
// long), link and hashtags appended, media spread over thread parts or a series of posts, a
// missing title derived, and every such decision recorded as a note on the variant.
#pragma once

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "model/post_target.h"
#include "model/post_variant.h"
#include "resolver/resolver_options.h"

namespace tolvara {

struct VariantResolver {
  ResolverOptions options{};

  // `target` is the post's target for `account` (Post::targetFor). A scheduled time is carried
  // only with `delegateSchedule`, when the network itself is to hold the post until its time.
  // Never fails on a well-formed post: what the network cannot take becomes a note.
  [[nodiscard]] PostVariant resolve(const Post& post, const PostTarget& target,
                                    const PlatformDescriptor& descriptor,
                                    const ConnectedAccount& account,
                                    bool delegateSchedule = false) const;
};

}  // namespace tolvara
