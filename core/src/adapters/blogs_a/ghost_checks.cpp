#include "adapters/blogs_a/ghost_checks.h"

#include <algorithm>
#include <array>

#include "adapters/blogs_a/blog_common.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool isGhostVisibility(const std::string& value) {
  static const std::array<std::string, 4> choices{"public", "members", "paid", "tiers"};
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

std::string ghostOptionText(const PostVariant& variant, const char* key) {
  return variant.extraAs<std::string>(key).value_or("");
}

}  // namespace

bool isGhostStatus(const std::string& status) {
  return status == "published" || status == "draft" || status == "scheduled";
}

std::optional<Timestamp> ghostHoldUntil(const PostVariant& variant, std::optional<Timestamp> now) {
  if (!variant.scheduledAt) return std::nullopt;
  if (now && *variant.scheduledAt <= *now) return std::nullopt;
  return variant.scheduledAt;
}

std::string ghostStatus(const PostVariant& variant, const ConnectedAccount& account,
                        std::optional<Timestamp> now) {
  std::string status;
  const std::string option = ghostOptionText(variant, "status");
  if (isGhostStatus(option)) {
    status = option;
  } else if (account.configString("defaultStatus") == "draft") {
    status = "draft";
  } else if (variant.article && variant.article->status == ArticleStatus::draft) {
    status = "draft";
  } else {
    status = "published";
  }
  if (status == "published" && variant.scheduledAt) status = "scheduled";
  // A hold whose time is gone by the time the post is sent is published at once.
  if (status == "scheduled" && variant.scheduledAt && !ghostHoldUntil(variant, now)) {
    status = "published";
  }
  return status;
}

std::string ghostVisibility(const PostVariant& variant) {
  const std::string option = ghostOptionText(variant, "ghostVisibility");
  if (isGhostVisibility(option)) return option;
  return variant.visibility == Visibility::followers || variant.visibility == Visibility::private_
             ? "members"
             : "public";
}

std::vector<ValidationIssue> ghostChecks(const PostVariant& variant,
                                         const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues;
  if (account.tier == PlatformTier::handoff) {
    if (variant.hasMedia()) {
      issues.push_back(ValidationIssue::warning(
          "ghost.handoff_media",
          "Ghost's editor cannot receive files from TOLVARA; add the images yourself", "media"));
    }
    return issues;
  }
  const std::string status = ghostOptionText(variant, "status");
  if (!isBlank(status) && !isGhostStatus(status)) {
    issues.push_back(ValidationIssue::error(
        "ghost.bad_status",
        "Unknown Ghost status \"" + status + "\" (use published, draft or scheduled)", "extra"));
  }
  if (status == "scheduled" && !variant.scheduledAt) {
    issues.push_back(ValidationIssue::error(
        "ghost.schedule_without_date",
        "A scheduled Ghost post needs a date; set one or choose published/draft", "scheduledAt"));
  }
  if (variant.scheduledAt && ghostStatus(variant, account) != "scheduled") {
    issues.push_back(ValidationIssue::error(
        "ghost.cannot_schedule",
        "Ghost can only hold posts that it will publish; a draft cannot be scheduled on the site",
        "scheduledAt"));
  }
  const std::string visibility = ghostOptionText(variant, "ghostVisibility");
  if (!isBlank(visibility) && !isGhostVisibility(visibility)) {
    issues.push_back(ValidationIssue::error(
        "ghost.bad_visibility",
        "Unknown Ghost visibility \"" + visibility + "\" (use public, members, paid or tiers)",
        "extra"));
  }
  if (variant.visibility == Visibility::unlisted) {
    issues.push_back(ValidationIssue::warning(
        "ghost.unlisted", "Ghost has no unlisted posts; this one will be public", "visibility"));
  } else if (variant.visibility == Visibility::followers ||
             variant.visibility == Visibility::private_) {
    issues.push_back(ValidationIssue::info(
        "ghost.members_only", "The post will be visible to signed-in members only", "visibility"));
  }
  return issues;
}

}  // namespace tolvara
