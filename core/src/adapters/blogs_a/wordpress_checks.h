// The status a WordPress post is sent with, and the checks of a post against what WordPress
// and the account's role allow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

[[nodiscard]] bool isWordPressStatus(const std::string& status);
// The status asked for by the post, its article or the account; "future" for a post the site
// is to hold. `now`, when given, turns a schedule time that has already passed into "publish":
// the site would refuse to hold a post for a moment behind it.
[[nodiscard]] std::string wordPressRequestedStatus(const PostVariant& variant,
                                                   const ConnectedAccount& account,
                                                   std::optional<Timestamp> now = std::nullopt);
// The requested status as the account's role allows it ("pending" for those who cannot publish).
[[nodiscard]] std::string wordPressEffectiveStatus(const std::string& requested,
                                                   const ConnectedAccount& account);
// The schedule time the site is to hold the post for: the variant's, while it is still ahead.
[[nodiscard]] std::optional<Timestamp> wordPressHoldUntil(const PostVariant& variant,
                                                          std::optional<Timestamp> now);

// Issues beyond the rules check (which the caller runs first).
[[nodiscard]] std::vector<ValidationIssue> wordPressChecks(const PostVariant& variant,
                                                           const ConnectedAccount& account);

}  // namespace tolvara
