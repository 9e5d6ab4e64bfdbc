#include "adapters/blogs_a/writefreely_checks.h"

namespace tolvara {

std::vector<ValidationIssue> writeFreelyChecks(const PostVariant& variant,
                                               const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues;
  const bool handoff = account.tier == PlatformTier::handoff;
  const auto snapAs = account.config.find("snapAs");
  const bool usesImageService =
      snapAs != account.config.end() && snapAs->is_boolean() && snapAs->get<bool>();
  if (variant.hasMedia() && handoff) {
    issues.push_back(ValidationIssue::warning(
        "writefreely.handoff_media", "The editor cannot receive files; add image links yourself",
        "media"));
  }
  if (variant.hasMedia() && !handoff && !usesImageService) {
    issues.push_back(ValidationIssue::warning(
        "writefreely.media_host",
        "WriteFreely has no image upload; images need a public media host in TOLVARA settings",
        "media"));
  }
  if (variant.visibility != Visibility::public_ && !handoff) {
    issues.push_back(ValidationIssue::warning(
        "writefreely.visibility",
        "Who can read the post is set by the blog's own visibility on the server, not per post",
        "visibility"));
  }
  return issues;
}

}  // namespace tolvara
