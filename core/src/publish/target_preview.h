// What one selected account would receive of the post being written, for the composer's
// previews: built and read by the composer; the publish service never touches it.
#pragma once

#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post_target.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

struct TargetPreview {
  PostTarget target{};
  ConnectedAccount account{};
  PlatformDescriptor descriptor{};  // the network's description for this account
  PostVariant variant{};            // the post resolved for the account
  std::vector<ValidationIssue> issues{};

  bool operator==(const TargetPreview&) const = default;
};

}  // namespace tolvara
