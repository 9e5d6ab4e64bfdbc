// What only Tumblr imposes on a post beyond the common rules: GIF size, alt text length, block,
// link and tag limits, post types and states, and whether Tumblr can hold a scheduled post.
#pragma once

#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

[[nodiscard]] std::vector<ValidationIssue> tumblrChecks(const PostVariant& variant,
                                                        const ConnectedAccount& account,
                                                        Timestamp now);

}  // namespace tolvara
