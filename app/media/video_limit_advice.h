// What the composer says about videos over a network's size or length limit, given whether
// this device can shrink videos and whether oversized videos are shrunk when publishing.
#pragma once

#include <vector>

#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

// `shrinkingOn` counts only when the device can shrink.
[[nodiscard]] std::vector<ValidationIssue> withVideoLimitAdvice(
    const std::vector<ValidationIssue>& issues, const PostVariant& variant,
    const PlatformDescriptor& descriptor, bool canShrink, bool shrinkingOn);

}  // namespace tolvara
