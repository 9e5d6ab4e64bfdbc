#include "adapters/blogs_a/wordpress_checks.h"

#include <array>

#include "util/whitespace.h"

namespace tolvara {
namespace {

std::optional<bool> wordPressConfigFlag(const ConnectedAccount& account, const char* key) {
  const auto found = account.config.find(key);
  if (found == account.config.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

bool wordPressCannotPublish(const ConnectedAccount& account) {
  return wordPressConfigFlag(account, "canPublish") == false;
}

}  // namespace

bool isWordPressStatus(const std::string& status) {
  static const std::array<std::string, 5> statuses{"publish", "draft", "pending", "private",
                                                   "future"};
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

std::optional<Timestamp> wordPressHoldUntil(const PostVariant& variant,
                                            std::optional<Timestamp> now) {
  if (!variant.scheduledAt) return std::nullopt;
  if (now && *variant.scheduledAt <= *now) return std::nullopt;
  return variant.scheduledAt;
}

std::string wordPressRequestedStatus(const PostVariant& variant, const ConnectedAccount& account,
                                     std::optional<Timestamp> now) {
  std::string status;
  const std::string option = variant.extraAs<std::string>("status").value_or("");
  const std::string configured = account.configString("defaultStatus");
  if (isWordPressStatus(option)) {
    status = option;
  } else if (variant.visibility == Visibility::private_) {
    status = "private";
  } else if (variant.article && variant.article->status == ArticleStatus::draft) {
    status = "draft";
  } else if (isWordPressStatus(configured)) {
    status = configured;
  } else {
    status = "publish";
  }
  if (status == "publish" && wordPressHoldUntil(variant, now)) status = "future";
  return status;
}

std::string wordPressEffectiveStatus(const std::string& requested,
                                     const ConnectedAccount& account) {
  if (wordPressCannotPublish(account) &&
      (requested == "publish" || requested == "future" || requested == "private")) {
    return "pending";
  }
  return requested;
}

std::vector<ValidationIssue> wordPressChecks(const PostVariant& variant,
                                             const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues;
  if (account.tier == PlatformTier::handoff) {
    if (variant.hasMedia()) {
      issues.push_back(ValidationIssue::warning(
          "wordpress.handoff_media",
          "The WordPress editor cannot receive files from a link; add the images yourself",
          "media"));
    }
    return issues;
  }
  const std::string requested = wordPressRequestedStatus(variant, account);
  if (wordPressCannotPublish(account) &&
      (requested == "publish" || requested == "future" || requested == "private")) {
    issues.push_back(ValidationIssue::warning(
        "wordpress.cannot_publish",
        "Your WordPress role cannot publish; the post will be submitted for review (pending)",
        "account"));
  }
  if (variant.hasMedia() && wordPressConfigFlag(account, "canUpload") == false) {
    issues.push_back(ValidationIssue::error(
        "wordpress.cannot_upload",
        "Your WordPress role cannot upload files; remove the media or use an Author account",
        "media"));
  }
  const std::string option = variant.extraAs<std::string>("status").value_or("");
  if (!isBlank(option) && !isWordPressStatus(option)) {
    issues.push_back(ValidationIssue::error(
        "wordpress.bad_status",
        "Unknown WordPress status \"" + option + "\" (use publish, draft, pending or private)",
        "extra"));
  }
  if (variant.visibility == Visibility::unlisted || variant.visibility == Visibility::followers) {
    issues.push_back(ValidationIssue::warning(
        "wordpress.visibility",
        "WordPress posts are either public or private; this one will be public", "visibility"));
  }
  const std::string effective = wordPressEffectiveStatus(requested, account);
  if (variant.scheduledAt && effective != "future") {
    issues.push_back(
        ValidationIssue::error("wordpress.cannot_schedule",
                               "WordPress can only hold posts that it will publish; a \"" +
                                   effective + "\" post cannot be scheduled on the site",
                               "scheduledAt"));
  }
  return issues;
}

}  // namespace tolvara
