#include "adapters/bluesky/bluesky_checks.h"

#include <algorithm>
#include <array>

#include "adapters/bluesky/bluesky_rich_text.h"
#include "http/tolvara_response.h"
#include "text/icu_pattern.h"
#include "text/url_detector.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/replace_all.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::array<const char*, 4> kBlueskyLabels{"sexual", "nudity", "porn", "graphic-media"};
constexpr std::size_t kTagShownUnits = 20;

const IcuPattern& languageTagPattern() {
  static const IcuPattern pattern("^[a-zA-Z]{2,3}(-[a-zA-Z0-9]{1,8})*$");
  return pattern;
}

std::string allowedLabels() {
  return joined(std::vector<std::string>(kBlueskyLabels.begin(), kBlueskyLabels.end()), ", ");
}

}  // namespace

std::vector<std::string> blueskyParts(const PostVariant& variant) {
  return variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
}

std::vector<ValidationIssue> blueskyChecks(const PostVariant& variant,
                                           const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues;
  const std::vector<std::string> parts = blueskyParts(variant);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].size() <= kBlueskyMaxPostBytes) continue;
    const std::string label = parts.size() > 1 ? "Part " + std::to_string(i + 1) : "Text";
    issues.push_back(ValidationIssue::error("bluesky.text_bytes",
                                            label + " is " + std::to_string(parts[i].size()) +
                                                " bytes; Bluesky allows 3000 UTF-8 bytes per post",
                                            "text"));
  }
  for (const std::string& part : parts) {
    for (const std::string& tag : BlueskyRichText::overlongTags(part)) {
      bool cut = false;
      std::string shown = firstUtf16Units(tag, kTagShownUnits, &cut);
      if (cut) shown += "…";
      issues.push_back(ValidationIssue::warning(
          "bluesky.tag_too_long",
          "#" + shown + " is longer than 64 characters and will not be clickable", "text"));
    }
  }
  if (variant.visibility != Visibility::public_) {
    issues.push_back(ValidationIssue::warning(
        "bluesky.always_public",
        "Bluesky has no private or followers-only posts; this will be public", "text"));
  }
  if (variant.contentWarning && !isBlank(*variant.contentWarning)) {
    issues.push_back(ValidationIssue::warning(
        "bluesky.no_cw",
        "Bluesky has no content-warning text; only media can carry an adult/graphic label",
        "text"));
  }
  if (variant.sensitive && !variant.hasMedia()) {
    issues.push_back(ValidationIssue::info("bluesky.label_media_only",
                                           "Bluesky content labels only apply to images and video",
                                           "media"));
  }
  if (const auto label = variant.extraAs<std::string>("bluesky.selfLabel");
      label &&
      std::find(kBlueskyLabels.begin(), kBlueskyLabels.end(), *label) == kBlueskyLabels.end()) {
    issues.push_back(ValidationIssue::error(
        "bluesky.bad_label",
        "Unknown Bluesky label \"" + *label + "\"; use one of " + allowedLabels(), "media"));
  }
  // The card goes on the first part only, and only when that part carries no media: it is
  // dropped for media only when the first part has both.
  if (!variant.mediaOfPart(0).empty() && blueskyCardLink(variant) &&
      variant.extraAs<bool>("bluesky.linkCard") != false) {
    issues.push_back(ValidationIssue::info(
        "bluesky.no_link_card",
        "A Bluesky post holds one attachment, so the link stays a plain link without a preview "
        "card",
        "link"));
  }
  if (account.tier == PlatformTier::handoff && variant.hasMedia()) {
    issues.push_back(ValidationIssue::info(
        "bluesky.handoff_media",
        "The Bluesky compose link cannot carry media; attach it in the composer or use the share "
        "sheet",
        "media"));
  }
  return issues;
}

std::optional<std::string> blueskyCardLink(const PostVariant& variant) {
  if (variant.link) {
    std::string link = trimSpace(*variant.link);
    if (!link.empty()) {
      if (link.find("://") == std::string::npos) link = "https://" + link;
      return link;
    }
  }
  for (const std::string& part : blueskyParts(variant)) {
    const auto found = UrlDetector::find(std::string_view(part));
    if (!found.empty()) return found.front().normalized();
  }
  return std::nullopt;
}

std::optional<std::string> blueskyLanguage(const PostVariant& variant) {
  if (!variant.language) return std::nullopt;
  const std::string tag = replaceAll(trimSpace(*variant.language), "_", "-");
  if (tag.empty() || !languageTagPattern().matchesWhole(toUtf16(tag))) return std::nullopt;
  return tag;
}

std::optional<std::string> blueskySelfLabel(const PostVariant& variant) {
  if (!variant.hasMedia()) return std::nullopt;
  if (auto chosen = variant.extraAs<std::string>("bluesky.selfLabel")) return chosen;
  if (variant.sensitive) return "graphic-media";
  return std::nullopt;
}

}  // namespace tolvara
