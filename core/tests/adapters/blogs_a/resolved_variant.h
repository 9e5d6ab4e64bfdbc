// The variant the publish engine hands a blog adapter: the post resolved for the network as the
// composer and the engine resolve it, so that peer tests publish what a user's post becomes.
#pragma once

#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "resolver/variant_resolver.h"

namespace tolvara::testing {

inline PostVariant resolvedPost(const std::string& text, const PlatformDescriptor& descriptor,
                                const ConnectedAccount& account,
                                std::vector<MediaAttachment> media = {},
                                std::vector<std::string> tags = {}) {
  Post post;
  post.id = "post-1";
  post.text = text;
  post.media = std::move(media);
  post.tags = std::move(tags);
  post.targets = {PostTarget{.accountId = account.id}};
  return VariantResolver{}.resolve(post, post.targets.front(), descriptor, account);
}

}  // namespace tolvara::testing
