// What Facebook would refuse in a post, told before publishing: its schedule rule and the copy
// it takes.
#include "adapters/meta/facebook_adapter.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/meta/facebook_shared.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/number_text.h"
#include "util/timestamp.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

using namespace facebook;  // the adapter's shared messages and readers

namespace {

using std::chrono::days;
using std::chrono::minutes;

}  // namespace

// ---- Checks ----

std::optional<ValidationIssue> FacebookAdapter::scheduleIssue(Timestamp time, bool isVideo,
                                                              Timestamp now) {
  if (time <= now) return std::nullopt;
  if (time < now + minutes(15)) {
    return ValidationIssue::error(
        "schedule.too_soon",
        "Facebook can hold a post only when it is at least 15 minutes ahead (Facebook's minimum "
        "is 10); TOLVARA schedules this one itself.",
        "scheduledAt");
  }
  if (time > now + (isVideo ? days(180) : days(30))) {
    return ValidationIssue::error("schedule.too_far",
                                  std::string("Facebook holds ") +
                                      (isVideo ? "videos up to 6 months" : "posts up to 30 days") +
                                      " ahead; TOLVARA schedules this one itself.",
                                  "scheduledAt");
  }
  return std::nullopt;
}

std::string FacebookAdapter::captionOf(const std::string& text,
                                       const std::optional<std::string>& rawLink) {
  const std::string link = trimSpace(rawLink.value_or(""));
  if (link.empty() || text.find(link) != std::string::npos) return text;
  for (const UrlMatch& match : UrlDetector::find(text)) {
    if (match.normalized() == link) return text;
  }
  return isBlank(text) ? link : text + "\n\n" + link;
}

std::vector<ValidationIssue> FacebookAdapter::copyCheck(const PostVariant& variant,
                                                        const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues;
  if (variant.placement() == PostPlacement::story) {
    static const std::set<std::string> kDropped{"post.empty", "media.too_many_videos",
                                                "media.mixed", "media.video_too_long",
                                                "media.required"};
    for (auto& issue : PlatformAdapter::validate(variant, account)) {
      if (!kDropped.contains(issue.code)) issues.push_back(issue);
    }
    const auto& frames = variant.media;
    if (frames.empty()) {
      issues.push_back(ValidationIssue::error("facebook.story_media",
                                              "A Facebook story needs a photo or video", "media"));
    } else if (frames.size() > 1) {
      issues.push_back(ValidationIssue::info("facebook.story_frames",
                                             "Each of the " + std::to_string(frames.size()) +
                                                 " files becomes a story frame of its own",
                                             "media"));
    }
    for (const MediaAttachment& m : frames) {
      const std::string name = m.fileName.value_or(m.id);
      if (m.isImage() && m.sizeBytes > 10'485'760) {
        issues.push_back(ValidationIssue::error(
            "facebook.story_photo_too_large",
            name + " is larger than 10 MB, the limit for story photos", "media"));
      }
      if (!m.isVideo()) continue;
      if (m.durationMs && *m.durationMs > 60'000) {
        issues.push_back(ValidationIssue::error(
            "facebook.story_video_too_long",
            name + " is longer than 60 seconds, the limit for story videos"));
      }
      if (m.durationMs && *m.durationMs < 3'000) {
        issues.push_back(ValidationIssue::error(
            "facebook.story_video_too_short",
            name + " is shorter than 3 seconds, the minimum for story videos"));
      }
      if (m.width && m.height && *m.height > 0 &&
          std::abs(static_cast<double>(*m.width) / static_cast<double>(*m.height) - 0.5625) >
              0.02) {
        issues.push_back(ValidationIssue::warning(
            "facebook.story_ratio", "Facebook story videos should be 9:16 (vertical)", "media"));
      }
    }
    return issues;
  }
  issues = PlatformAdapter::validate(variant, account);
  if (account.tier != PlatformTier::byokApi) {
    if (!isBlank(variant.text)) {
      issues.push_back(ValidationIssue::info(
          "handoff.paste_text",
          "Facebook does not let other apps prefill your text; TOLVARA copies it to the "
          "clipboard for you to paste.",
          "text"));
    }
    return issues;
  }
  if (configText(account, "page_id").empty()) {
    issues.push_back(ValidationIssue::error("account.no_page", kNoPage, "account"));
  }
  const std::string text = postText(variant);
  if (variant.hasMedia() && !trimSpace(variant.link.value_or("")).empty() &&
      captionOf(text, variant.link) != text) {
    issues.push_back(ValidationIssue::info(
        "link.in_caption",
        "Photo and video posts cannot carry a link preview on Facebook; the link is added to "
        "the text.",
        "link"));
  }
  if (variant.scheduledAt) {
    const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                   [](const MediaAttachment& m) { return m.isVideo(); });
    if (auto issue = scheduleIssue(*variant.scheduledAt, video, now())) issues.push_back(*issue);
  }
  return issues;
}

std::vector<ValidationIssue> FacebookAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  const PostPlacement placement =
      account.tier == PlatformTier::byokApi ? variant.placement() : PostPlacement::feed;
  std::vector<ValidationIssue> issues;
  if (placement == PostPlacement::feed) {
    issues = copyCheck(variant.asFeed(), account);
  } else {
    issues = validatePlacements(variant,
                                [&](const PostVariant& copy) { return copyCheck(copy, account); });
    if (variant.scheduledAt) {
      issues.push_back(ValidationIssue::error(
          "schedule.story",
          "Facebook cannot hold a story until later; TOLVARA publishes this one itself at its "
          "time.",
          "scheduledAt"));
    }
  }
  return issues;
}

}  // namespace tolvara
