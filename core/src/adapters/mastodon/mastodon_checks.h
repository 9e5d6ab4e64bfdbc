// The checks of one post against the connected Mastodon-compatible server, beyond the common
// rules check: content warning length, direct posts, alt text, pixel counts, server-held
// schedules and what a hand-off can carry.
#pragma once

#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

// `descriptor` is the account's (the server's limits put in); `now` decides whether a
// scheduled time is still ahead.
[[nodiscard]] std::vector<ValidationIssue> mastodonChecks(const PostVariant& variant,
                                                          const ConnectedAccount& account,
                                                          const PlatformDescriptor& descriptor,
                                                          Timestamp now);

}  // namespace tolvara
