// The X checks before publishing: the rules of the account's own descriptor, then X's own:
// long posts on a paid plan, GIFs alone, the photo size, alt text, video shape, a missing
// Client ID, the price of links and the notes about large media groups.
#pragma once

#include <optional>
#include <vector>

#include "adapters/subscription_plans.h"
#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

struct XCheckInputs {
  const PlatformDescriptor& base;     // the classic descriptor
  const PlatformDescriptor& account;  // the account's own descriptor
  std::optional<SubscriptionTier> plan;
  Timestamp now;
};

[[nodiscard]] std::vector<ValidationIssue> xChecks(const PostVariant& variant,
                                                   const ConnectedAccount& account,
                                                   const XCheckInputs& inputs);
// The note on how the media of a post go to X for this account, or nothing.
[[nodiscard]] std::optional<ValidationIssue> xLargeMediaNote(const PostVariant& variant,
                                                             const ConnectedAccount& account,
                                                             Timestamp now);

}  // namespace tolvara
