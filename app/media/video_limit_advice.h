// Turns a network's "video too big/long" refusal into advice: it will be shrunk, it could be
// if the setting were on, or it has to be trimmed by hand when this machine cannot shrink it.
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
