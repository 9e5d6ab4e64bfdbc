// Post + account -> variant: overrides, media choice, text fitting (single, thread, truncated
// or left too long for the checks to report), link and hashtags, media over parts or a series,
// a derived title. Every decision leaves a note, so the preview can explain the result.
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

  // `target` is Post::targetFor(account). The time goes into the variant only with
  // `delegateSchedule` (the network holds the post). Does not throw on a well-formed post:
  // whatever does not fit becomes a note, and the checks decide.
  [[nodiscard]] PostVariant resolve(const Post& post, const PostTarget& target,
                                    const PlatformDescriptor& descriptor,
                                    const ConnectedAccount& account,
                                    bool delegateSchedule = false) const;
};

}  // namespace tolvara
