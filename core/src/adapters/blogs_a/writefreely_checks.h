// WriteFreely's own warnings about a post: files it cannot receive and who may read it.
#pragma once

#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

[[nodiscard]] std::vector<ValidationIssue> writeFreelyChecks(const PostVariant& variant,
                                                             const ConnectedAccount& account);

}  // namespace tolvara
