#include "adapters/misskey/misskey_checks.h"

#include "adapters/lenient_json.h"
#include "adapters/misskey/misskey_api.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::string misskeyVisibility(const PostVariant& variant, const ConnectedAccount& account) {
  const Json* chosen = lenient_json::at(variant.extra, "visibility");
  if (chosen != nullptr && chosen->is_string()) {
    const std::string value = chosen->get<std::string>();
    if (value == "public" || value == "home" || value == "followers" || value == "specified")
      return value;
  }
  std::string mapped;
  switch (variant.visibility) {
    case Visibility::public_:
      mapped = "public";
      break;
    case Visibility::unlisted:
      mapped = "home";
      break;
    case Visibility::followers:
      mapped = "followers";
      break;
    case Visibility::private_:
      mapped = "specified";
      break;
  }
  const Json* canPublic = lenient_json::at(account.config, "canPublicNote");
  if (mapped == "public" && canPublic != nullptr && canPublic->is_boolean() &&
      !canPublic->get<bool>()) {
    return "home";
  }
  return mapped;
}

std::vector<ValidationIssue> misskeyChecks(const PostVariant& variant,
                                           const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues;
  const std::size_t parts = variant.isThread() ? variant.threadParts.size() : 1;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::size_t count = variant.mediaOfPart(static_cast<std::int64_t>(i)).size();
    if (count > kMisskeyMaxFiles) {
      issues.push_back(ValidationIssue::error(
          "media.too_many", std::to_string(count) + " files; Misskey allows 16 per note", "media"));
    }
  }
  const std::size_t warning = codePointCount(trimSpace(variant.contentWarning.value_or("")));
  if (warning > kMisskeyMaxWarning) {
    issues.push_back(ValidationIssue::error(
        "cw.too_long", "Content warning is " + std::to_string(warning) + "/100 characters",
        "contentWarning"));
  }
  for (const auto& media : variant.media) {
    if (codePointCount(media.altText.value_or("")) > kMisskeyMaxAlt) {
      issues.push_back(ValidationIssue::warning(
          "media.alt_too_long", "Alt text longer than 512 characters will be shortened", "media"));
      break;
    }
  }
  const auto allowed =
      lenient_json::textList(lenient_json::at(account.config, "uploadableFileTypes"));
  if (!allowed.empty()) {
    for (const auto& media : variant.media) {
      if (misskeyMimeAllowed(media.mimeType, allowed)) continue;
      issues.push_back(ValidationIssue::error("media.type_not_allowed",
                                              media.fileName.value_or(media.id) +
                                                  ": your server does not accept " +
                                                  media.mimeType + " uploads",
                                              "media"));
    }
  }
  const Json* canPublic = lenient_json::at(account.config, "canPublicNote");
  if (account.tier == PlatformTier::openApi && variant.visibility == Visibility::public_ &&
      canPublic != nullptr && canPublic->is_boolean() && !canPublic->get<bool>()) {
    issues.push_back(ValidationIssue::warning(
        "visibility.public_not_allowed",
        "Your server does not let this account post publicly; the note will be Home-only",
        "visibility"));
  }
  if (account.tier == PlatformTier::handoff && variant.hasMedia()) {
    issues.push_back(ValidationIssue::warning(
        "media.handoff",
        "The Misskey share page cannot take files; attach them yourself in the composer", "media"));
  }
  return issues;
}

}  // namespace tolvara
