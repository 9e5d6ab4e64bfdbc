// EmDash's own warnings and errors about a post: files the hand-off cannot carry, an unknown
// status, and posts that cannot stay private.
#pragma once

#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

[[nodiscard]] std::vector<ValidationIssue> emDashChecks(const PostVariant& variant,
                                                        const ConnectedAccount& account);

}  // namespace tolvara
