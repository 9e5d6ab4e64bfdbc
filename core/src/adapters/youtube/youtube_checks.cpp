// What the composer is told about a post before it goes to YouTube, and the plan for uploading
// it by hand. The checks reuse the publishing rules, so a warning matches what publishing does.
#include <algorithm>

#include "adapters/subscription_plans.h"
#include "adapters/youtube/youtube_adapter.h"
#include "adapters/youtube/youtube_descriptor.h"
#include "handoff/handoff_plan.h"
#include "util/joined.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::int64_t kLongVideoMs = 900'000;

std::string numbered(const std::vector<std::string>& steps) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    lines.push_back(std::to_string(i + 1) + ". " + steps[i]);
  }
  return joined(lines, "\n");
}

std::optional<std::string> optionText(const PostVariant& variant, const char* key) {
  const auto found = variant.extra.find(key);
  if (found == variant.extra.end() || found->is_null()) return std::nullopt;
  return found->is_string() ? found->get<std::string>() : found->dump();
}

bool hasAngleBrackets(const std::string& text) {
  return text.find_first_of("<>") != std::string::npos;
}

}  // namespace

std::vector<ValidationIssue> YouTubeAdapter::validate(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  std::vector<MediaAttachment> videos;
  std::copy_if(variant.media.begin(), variant.media.end(), std::back_inserter(videos),
               [](const MediaAttachment& m) { return m.isVideo(); });
  const bool byok = account.tier == PlatformTier::byokApi;
  if (videos.empty()) {
    if (variant.hasMedia()) {
      issues.push_back(ValidationIssue::error(
          "youtube.video_required",
          "YouTube videos uploads a video, not images: images and text cards go to YouTube Posts",
          "media"));
    }
    issues.push_back(ValidationIssue::info("youtube.posts_for_text",
                                           "For a text, image or text-card post on your channel, "
                                           "select YouTube Posts (your channel's Posts tab)",
                                           "media"));
  }
  if (const auto thumbnail = thumbnailOf(variant)) {
    if (!byok) {
      issues.push_back(ValidationIssue::info("youtube.thumbnail_handoff",
                                             "Hand-off cannot set the thumbnail: pick it in "
                                             "YouTube Studio's upload window (it is saved with "
                                             "the post)",
                                             "account"));
    } else {
      if (thumbnail->mimeType != "image/jpeg" && thumbnail->mimeType != "image/png") {
        issues.push_back(ValidationIssue::error(
            "youtube.thumbnail_type", "The YouTube thumbnail must be a JPEG or PNG", "account"));
      } else if (thumbnail->sizeBytes > 52'428'800) {
        issues.push_back(ValidationIssue::error(
            "youtube.thumbnail_too_big",
            "The YouTube thumbnail is over 50 MB, the most YouTube takes", "account"));
      } else if (thumbnail->sizeBytes > 2'097'152) {
        issues.push_back(ValidationIssue::warning(
            "youtube.thumbnail_large",
            "The YouTube thumbnail is over 2 MB; YouTube asks for less, and may refuse it (the "
            "video still goes)",
            "account"));
      }
      if (thumbnail->width && *thumbnail->width < 640) {
        issues.push_back(ValidationIssue::warning(
            "youtube.thumbnail_small",
            "The YouTube thumbnail is under 640 pixels wide; YouTube asks for 1280 x 720",
            "account"));
      }
      issues.push_back(ValidationIssue::info(
          "youtube.thumbnail_verified",
          "A custom thumbnail needs a verified channel; if YouTube refuses it, the video still "
          "goes and TOLVARA says why",
          "account"));
    }
  }
  if (const auto category = optionText(variant, "categoryId")) {
    const std::string value = trimSpace(*category);
    const auto& known = youtubeCategories();
    if (std::none_of(known.begin(), known.end(),
                     [&](const auto& entry) { return entry.first == value; })) {
      issues.push_back(ValidationIssue::warning(
          "youtube.category_unknown",
          "YouTube category \"" + *category + "\" is not one TOLVARA knows; YouTube may refuse it",
          "account"));
    }
  }
  if (hasAngleBrackets(variant.title.value_or(""))) {
    issues.push_back(ValidationIssue::warning(
        "youtube.title_angle_brackets",
        "YouTube titles cannot contain < or >; they will be replaced by ‹ ›", "title"));
  }
  if (hasAngleBrackets(variant.text)) {
    issues.push_back(ValidationIssue::warning(
        "youtube.description_angle_brackets",
        "YouTube descriptions cannot contain < or >; they will be replaced by ‹ ›", "text"));
    const std::size_t bytes = sanitizeYouTubeText(variant.text).size();
    if (bytes > 5000 && variant.text.size() <= 5000) {
      issues.push_back(ValidationIssue::error("youtube.description_too_long",
                                              "With < and > replaced the description uses " +
                                                  std::to_string(bytes) + "/5000 bytes on YouTube",
                                              "text"));
    }
  }
  if (const auto length = youtubeTagsLength(cleanYouTubeTags(variant.tags)); length > 500) {
    issues.push_back(
        ValidationIssue::error("youtube.tags_too_long",
                               "Tags use " + std::to_string(length) +
                                   "/500 characters on YouTube (commas and quotes count)",
                               "tags"));
  }
  const auto plan = subscriptionTierOf(account);
  for (const auto& video : videos) {
    if (video.durationMs.value_or(0) <= kLongVideoMs) continue;
    if (plan && plan->id == kYouTubeFreePlan) {
      issues.push_back(ValidationIssue::info(
          "youtube.long_uploads_off",
          std::string("YouTube says this channel cannot upload videos over 15 minutes yet. "
                      "Verify it by phone at ") +
              kYouTubeVerifyPage + ", then reconnect it in Accounts.",
          "media"));
    } else if (!account_subscription::storedTierId(account)) {
      issues.push_back(ValidationIssue::info(
          "youtube.long_video", "Videos over 15 minutes need a phone-verified YouTube channel",
          "media"));
    }
  }
  if (!byok) return issues;
  if (const auto privacy = optionText(variant, "privacyStatus");
      privacy && *privacy != "public" && *privacy != "unlisted" && *privacy != "private") {
    issues.push_back(ValidationIssue::error(
        "youtube.privacy_invalid",
        "Unknown YouTube privacy \"" + *privacy + "\" (use public, unlisted or private)",
        "account"));
  }
  const Timestamp at = now();
  if (heldUntil(variant, at)) {
    if (const auto refusal = scheduleRefusal(variant, account, std::nullopt)) {
      issues.push_back(ValidationIssue::error(refusal->code, refusal->message, "scheduledAt"));
    } else {
      issues.push_back(ValidationIssue::info(
          "youtube.scheduled",
          "YouTube holds the video as private and makes it public at the scheduled time",
          "scheduledAt"));
    }
  }
  const auto privacy = optionText(variant, "privacyStatus");
  const bool privateVideo =
      privacy == "private" ||
      (!(privacy == "public" || privacy == "unlisted") &&
       (variant.visibility == Visibility::followers || variant.visibility == Visibility::private_));
  if (!privateVideo) {
    issues.push_back(ValidationIssue::info(
        "youtube.unaudited_private",
        "YouTube may lock uploads from your own (unaudited) Google Cloud project as private; "
        "TOLVARA warns you if that happens",
        "account"));
  }
  return issues;
}

std::optional<HandoffPlan> YouTubeAdapter::buildHandoff(const PostVariant& variant,
                                                        const ConnectedAccount&) const {
  const std::string title = trimSpace(sanitizeYouTubeText(variant.title.value_or("")));
  const std::string description = trimSpace(sanitizeYouTubeText(variant.text));
  const auto tags = cleanYouTubeTags(variant.tags);
  std::vector<MediaAttachment> videos;
  std::copy_if(variant.media.begin(), variant.media.end(), std::back_inserter(videos),
               [](const MediaAttachment& m) { return m.isVideo(); });
  const bool hasVideo = !videos.empty();

  std::vector<std::string> steps;
  steps.push_back(hasVideo ? "Drop the video file onto the YouTube upload page (use **Save media "
                             "to Downloads**)."
                           : "YouTube needs a video; add one in TOLVARA or pick it on the YouTube "
                             "upload page.");
  if (!title.empty()) steps.push_back("Paste the title listed below into **Title**.");
  if (!description.empty()) {
    steps.push_back("Paste the description into **Description**: it is on the clipboard.");
  }
  if (!tags.empty()) {
    steps.push_back("Under **Show more**, paste the tags listed below into **Tags**.");
  }
  steps.push_back(hasVideo ? "Choose who the video is for and the visibility (and the schedule, "
                             "if any), then click **Upload** / **Publish**."
                           : "Choose who the video is for and the visibility, then click "
                             "**Publish**.");

  const std::string uploadPage = settings_.hosts.web + "/upload";
  HandoffPlan plan;
  plan.platformId = "youtube";
  plan.steps = numbered(steps);
  if (!description.empty()) plan.text = description;
  plan.media = videos;
  plan.appPackage = "com.google.android.youtube";
  plan.appScheme = "youtube://";
  plan.webAddress = uploadPage;
  plan.method = hasVideo ? HandoffMethod::shareSheet : HandoffMethod::manual;
  plan.note =
      "YouTube takes only the video file from another app and has no link that prefills a "
      "title or description, so TOLVARA copies them for you one by one. Schedule and thumbnail "
      "are set in YouTube.";
  if (!title.empty()) plan.snippets.push_back({"Title", title});
  if (!tags.empty()) plan.snippets.push_back({"Tags", joined(tags, ", ")});
  if (hasVideo) {
    std::vector<std::string> parts{"your video"};
    if (!title.empty()) parts.push_back("the title");
    if (!description.empty()) parts.push_back("the description");
    if (!tags.empty()) parts.push_back("the tags");
    plan.desktopUri = uploadPage;
    plan.desktopSteps = numbered(
        {"YouTube Studio opens its upload page (sign in if asked), and the TOLVARA browser "
         "extension adds " +
             joined(parts, ", ") + ".",
         "Answer **Is this video made for kids?**: YouTube requires your own answer.",
         "Go through the next screens, choose the visibility, then click **Publish** (or "
         "**Save**)."});
  }
  return plan;
}

}  // namespace tolvara
