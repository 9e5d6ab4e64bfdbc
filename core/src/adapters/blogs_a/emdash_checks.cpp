#include "adapters/blogs_a/emdash_checks.h"

#include "adapters/blogs_a/blog_common.h"

namespace tolvara {

std::vector<ValidationIssue> emDashChecks(const PostVariant& variant,
                                          const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues;
  if (account.tier == PlatformTier::handoff) {
    if (variant.hasMedia()) {
      issues.push_back(ValidationIssue::warning(
          "emdash.handoff_media",
          "EmDash's editor cannot receive files from TOLVARA; add the photos yourself", "media"));
    }
    return issues;
  }
  const auto status = blog_common::blogStr(blog_common::member(variant.extra, "status"));
  if (status && *status != "published" && *status != "draft") {
    issues.push_back(ValidationIssue::error(
        "emdash.bad_status", "Unknown EmDash status \"" + *status + "\" (use published or draft)",
        "extra"));
  }
  if (variant.visibility != Visibility::public_) {
    issues.push_back(ValidationIssue::warning(
        "emdash.public_only", "EmDash posts are public once published", "visibility"));
  }
  return issues;
}

}  // namespace tolvara
