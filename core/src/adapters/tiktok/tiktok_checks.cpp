// What the composer is told about a post before it goes to TikTok, and the plan for posting it
// by hand.
#include <algorithm>

#include "adapters/tiktok/tiktok_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/whitespace.h"

namespace tolvara {

std::vector<ValidationIssue> TikTokAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  bool hasVideo = false;
  bool hasImage = false;
  for (const auto& media : variant.media) {
    hasImage = hasImage || media.isImage();
    if (!media.isVideo()) continue;
    hasVideo = true;
    for (const auto& side : {media.width, media.height}) {
      if (!side) continue;
      if (*side < 360 || *side > 4096) {
        issues.push_back(ValidationIssue::error(
            "tiktok.video_resolution",
            "TikTok needs videos between 360 and 4096 pixels on each side", "media"));
      }
      break;
    }
  }
  if (account.tier != PlatformTier::byokApi) return issues;
  const auto privacy = variant.extraAs<std::string>("privacyLevel");
  if (privacy && *privacy != "PUBLIC_TO_EVERYONE" && *privacy != "MUTUAL_FOLLOW_FRIENDS" &&
      *privacy != "FOLLOWER_OF_CREATOR" && *privacy != "SELF_ONLY") {
    issues.push_back(ValidationIssue::error(
        "tiktok.privacy_invalid", "Unknown TikTok privacy level \"" + *privacy + "\"", "account"));
  }
  if (privacy.value_or("SELF_ONLY") == "SELF_ONLY") {
    issues.push_back(ValidationIssue::info("tiktok.private_only",
                                           "Posts from an unaudited TikTok app are private (\"Only "
                                           "me\"); your TikTok account must be private too",
                                           "account"));
    if (variant.extraAs<bool>("brandContent").value_or(false)) {
      issues.push_back(ValidationIssue::error(
          "tiktok.branded_private", "TikTok does not allow paid-partnership posts to be private",
          "account"));
    }
  }
  if (hasImage) {
    issues.push_back(ValidationIssue::warning(
        "tiktok.photo_needs_host",
        "TikTok photo posts need a media host on a domain verified in your TikTok developer app",
        "media"));
  }
  if (hasVideo) {
    if (!trimSpace(variant.title.value_or("")).empty()) {
      issues.push_back(ValidationIssue::info(
          "tiktok.title_ignored", "TikTok videos have no separate title; only the caption is used",
          "title"));
    }
    if (isDraft(variant) && !trimSpace(variant.text).empty()) {
      issues.push_back(ValidationIssue::warning(
          "tiktok.draft_no_caption",
          "TikTok video drafts carry no caption; TOLVARA cannot prefill it, type it in the TikTok "
          "app",
          "text"));
    }
  }
  return issues;
}

std::optional<HandoffPlan> TikTokAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount&) const {
  const std::string caption = trimSpace(variant.text);
  const bool withMedia = variant.hasMedia();
  const bool photos =
      withMedia && std::all_of(variant.media.begin(), variant.media.end(),
                               [](const MediaAttachment& m) { return m.isImage(); });
  const std::size_t count = variant.media.size();
  const std::string noun = photos ? (count == 1 ? "photo" : "photos") : "video";
  HandoffPlan plan;
  plan.platformId = "tiktok";
  if (withMedia) {
    plan.steps = "1. TOLVARA opens TikTok Studio's " + std::string(photos ? "photo" : "video") +
                 " upload: use **Save media to Downloads** and drag the " + noun +
                 " onto it (or click **Select** and pick " + (count == 1 ? "it" : "them") +
                 ").\n"
                 "2. Your caption is on the clipboard: click the caption box and press Ctrl+V.\n"
                 "3. Choose who can watch, then **Post**.";
  } else {
    plan.steps =
        "1. TikTok posts need a video or photos; add one in TOLVARA or in TikTok.\n"
        "2. Your caption is on the clipboard: paste it into the caption box.\n"
        "3. Click **Post**.";
  }
  if (!caption.empty()) {
    plan.text = caption;
    plan.clipboardText = caption;
  }
  plan.media = variant.media;
  plan.appPackage = "com.zhiliaoapp.musically";
  plan.appScheme = "snssdk1233://";
  plan.webAddress =
      settings_.hosts.web + "/tiktokstudio/upload?tab=" + (photos ? "photo" : "video");
  plan.method = withMedia ? HandoffMethod::shareSheet : HandoffMethod::manual;
  plan.note =
      "TikTok ignores text passed with shared files, so the caption is copied to your clipboard. "
      "TikTok has no web link that prefills a post.";
  return plan;
}

}  // namespace tolvara
