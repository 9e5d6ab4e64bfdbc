// What the LinkedIn adapter checks before a post goes out: the rules of the descriptor, then
// what LinkedIn itself refuses (threads, the commentary length after escaping, picture sizes,
// short videos, long alt text) and what it would quietly change.
#pragma once

#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

[[nodiscard]] std::vector<ValidationIssue> linkedInChecks(const PostVariant& variant,
                                                          const ConnectedAccount& account,
                                                          const PlatformDescriptor& descriptor);

}  // namespace tolvara
