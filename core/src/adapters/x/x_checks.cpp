#include "adapters/x/x_checks.h"

#include "adapters/lenient_json.h"
#include "adapters/x/x_descriptor.h"
#include "text/rules_validator.h"
#include "text/text_counter.h"
#include "text/url_detector.h"
#include "util/counted_noun.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

std::vector<std::string> partsOf(const PostVariant& variant) {
  return variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
}

std::string nameOf(const MediaAttachment& media) {
  return media.fileName && !media.fileName->empty() ? *media.fileName : media.id;
}

}  // namespace

std::optional<ValidationIssue> xLargeMediaNote(const PostVariant& variant,
                                               const ConnectedAccount& account, Timestamp now) {
  if (account.tier != PlatformTier::byokApi || !variant.hasMedia()) return std::nullopt;
  if (const auto days = x_media_capacity::daysUntilRetry(account, now)) {
    if (x_media_capacity::fitsClassicPost(variant.media)) return std::nullopt;
    return ValidationIssue::info(
        "x.media_thread",
        "X refused more than " + std::to_string(kXClassicImages) +
            " photos, more than one video, or photos with a video, in one post for this "
            "account; sent as a thread. TOLVARA tries one post again in " +
            std::to_string(*days) + " day" + (*days == 1 ? "" : "s") + ".",
        "media");
  }
  std::vector<std::vector<MediaAttachment>> big;
  for (auto& group : variant.mediaGroups()) {
    if (!x_media_capacity::fitsClassicPost(group)) big.push_back(group);
  }
  if (big.empty()) return std::nullopt;
  const std::string what = big.size() == 1
                               ? "these " + std::to_string(big.front().size()) + " go in one post"
                               : "each post of the thread carries its own";
  const auto record = XLargeMediaRecord::fromConfig(account);
  if (record && record->accepted) {
    return ValidationIssue::info("x.media_one_post",
                                 "X takes up to " + std::to_string(kXLargeMedia) +
                                     " photos and videos in one post for this account: " + what +
                                     ".",
                                 "media");
  }
  return ValidationIssue::info("x.media_one_post",
                               "X now takes up to " + std::to_string(kXLargeMedia) +
                                   " photos and videos in one post: " + what +
                                   ". If X refuses them for this account, TOLVARA sends them as a "
                                   "thread right away.",
                               "media");
}

std::vector<ValidationIssue> xChecks(const PostVariant& variant, const ConnectedAccount& account,
                                     const XCheckInputs& inputs) {
  std::vector<ValidationIssue> issues =
      RulesValidator::validate(variant, inputs.account, account.tier);
  if (auto note = xLargeMediaNote(variant, account, inputs.now)) issues.push_back(*note);

  const std::vector<std::string> parts = partsOf(variant);
  if (x_subscription::isPaid(inputs.plan)) {
    for (const std::string& part : parts) {
      if (TextCounter::count(part, inputs.base.text) > static_cast<std::size_t>(kXShortPost)) {
        issues.push_back(ValidationIssue::info(
            "x.long_post",
            "One long post: this account has " + inputs.plan->label +
                ", which takes up to 25,000 characters. Timelines show the first 280 before "
                "\"Show more\".",
            "text"));
        break;
      }
    }
  }

  for (const auto& group : variant.mediaGroups()) {
    if (group.size() < 2) continue;
    const bool gif = std::any_of(group.begin(), group.end(), [](const MediaAttachment& m) {
      return m.kind() == MediaKind::gif;
    });
    if (gif) {
      issues.push_back(ValidationIssue::error(
          "x.gif_alone", "An animated GIF must be the only media in an X post", "media"));
      break;
    }
  }

  for (const MediaAttachment& media : variant.media) {
    const std::string name = nameOf(media);
    const std::string& type = media.mimeType;
    if (type != "image/gif" && type.rfind("video/", 0) != 0 && type.rfind("audio/", 0) != 0 &&
        media.sizeBytes > kXPhotoBytes) {
      issues.push_back(ValidationIssue::error(
          "media.image_too_large", name + " is over the 5 MB X allows for photos", "media"));
    }
    if (media.altText && codePointCount(*media.altText) > 1000) {
      issues.push_back(ValidationIssue::warning(
          "x.alt_too_long", "Alt text of " + name + " will be cut to 1000 characters", "media"));
    }
    if (media.isVideo() && media.width && media.height && *media.height > 0) {
      const double ratio = static_cast<double>(*media.width) / static_cast<double>(*media.height);
      if (ratio < 1.0 / 3.0 || ratio > 3.0) {
        issues.push_back(ValidationIssue::warning(
            "x.video_aspect", "X expects videos between 1:3 and 3:1; " + name + " may be refused",
            "media"));
      }
    }
  }

  if (account.tier == PlatformTier::byokApi) {
    const auto config = [&](const char* key) {
      return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
    };
    if (config("authMode") != "oauth1" && config("clientId").empty()) {
      issues.push_back(ValidationIssue::error(
          "account.not_configured", "This X account has no Client ID; reconnect it", "account"));
    }
    std::size_t withLinks = 0;
    for (const std::string& part : parts) {
      if (!UrlDetector::find(part).empty()) ++withLinks;
    }
    if (withLinks > 0) {
      const std::string what =
          withLinks == 1 && parts.size() == 1 ? "a post" : countedNoun(withLinks, "post", "posts");
      issues.push_back(ValidationIssue::info(
          "x.link_cost", "X charges $0.20 instead of $0.015 for " + what + " containing a link",
          "text"));
    }
  }
  return issues;
}

}  // namespace tolvara
