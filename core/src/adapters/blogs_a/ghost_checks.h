// The status and visibility a Ghost post is sent with, and the checks of a post against what
// Ghost and the adapter allow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

[[nodiscard]] bool isGhostStatus(const std::string& status);
// The schedule time Ghost is to hold the post for: the variant's, while it is still ahead of
// `now` (when given).
[[nodiscard]] std::optional<Timestamp> ghostHoldUntil(const PostVariant& variant,
                                                      std::optional<Timestamp> now);
// "published", "draft" or "scheduled", from the post's option, the account, the article and the
// schedule. `now`, when given, turns a schedule time that has already passed into "published":
// Ghost would publish a post held for a moment behind it at once, but dated in the past.
[[nodiscard]] std::string ghostStatus(const PostVariant& variant, const ConnectedAccount& account,
                                      std::optional<Timestamp> now = std::nullopt);
// "public", "members", "paid" or "tiers".
[[nodiscard]] std::string ghostVisibility(const PostVariant& variant);

// Issues beyond the rules check (which the caller runs first).
[[nodiscard]] std::vector<ValidationIssue> ghostChecks(const PostVariant& variant,
                                                       const ConnectedAccount& account);

}  // namespace tolvara
