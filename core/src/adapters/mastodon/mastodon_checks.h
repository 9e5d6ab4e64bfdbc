// The checks of one post against the connected Mastodon-compatible server, beyond the common
// rules check: content warning length, direct posts, alt text, pixel counts, server-held
// schedules and what a hand-off can carry.
#pragma once

#include <chrono>
#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

// The server holds a post only when its time is at least this far ahead.
inline constexpr std::chrono::minutes kServerHoldMinimum{5};
// The checks want a minute more, so that the uploads still fit before the create; just before
// the create, 20 seconds more than the minimum cover the request itself.
inline constexpr std::chrono::seconds kHoldMarginAtCheck =
    kServerHoldMinimum + std::chrono::minutes(1);
inline constexpr std::chrono::seconds kHoldMarginAtCreate =
    kServerHoldMinimum + std::chrono::seconds(20);

// `descriptor` is the account's (the server's limits put in); `now` decides whether a
// scheduled time is still ahead.
[[nodiscard]] std::vector<ValidationIssue> mastodonChecks(const PostVariant& variant,
                                                          const ConnectedAccount& account,
                                                          const PlatformDescriptor& descriptor,
                                                          Timestamp now);

}  // namespace tolvara
