#include "adapters/mastodon/mastodon_checks.h"

#include "adapters/mastodon/mastodon_server_profile.h"
#include "text/rules_validator.h"
#include "text/text_counter.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {


bool hasCode(const std::vector<ValidationIssue>& issues, const std::string& code) {
  for (const auto& found : issues) {
    if (found.code == code) return true;
  }
  return false;
}

}  // namespace

std::vector<ValidationIssue> mastodonChecks(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const PlatformDescriptor& descriptor, Timestamp now) {
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  std::vector<ValidationIssue> issues = RulesValidator::validate(variant, descriptor, account.tier);

  const std::string warning = trimSpace(variant.contentWarning.value_or(""));
  if (!warning.empty() && descriptor.text.maxLength && !hasCode(issues, "text.too_long")) {
    const std::vector<std::string> parts =
        variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // The server counts the warning as it was typed, directly before the text.
      const std::size_t count =
          TextCounter::count(variant.contentWarning.value_or("") + parts[i], descriptor.text);
      if (count <= static_cast<std::size_t>(*descriptor.text.maxLength)) continue;
      const std::string label =
          variant.isThread() ? "Part " + std::to_string(i + 1) : std::string("The post");
      issues.push_back(
          ValidationIssue::error("text.too_long_with_cw",
                                 label + " plus its content warning is " + std::to_string(count) +
                                     "/" + std::to_string(*descriptor.text.maxLength) +
                                     " characters (the warning counts toward the limit)",
                                 "text"));
    }
  }

  if (const auto maximum = profile.spoilerTextMax()) {
    const auto points = static_cast<std::int64_t>(codePointCount(warning));
    if (points > *maximum) {
      issues.push_back(ValidationIssue::error("cw.too_long",
                                              "The content warning is " + std::to_string(points) +
                                                  "/" + std::to_string(*maximum) +
                                                  " characters on " + profile.softwareLabel(),
                                              "contentWarning"));
    }
  }

  if (variant.visibility == Visibility::private_ && !profile.supportsDirectVisibility()) {
    issues.push_back(ValidationIssue::error(
        "visibility.unsupported",
        profile.softwareLabel() + " does not support private (direct) posts", "visibility"));
  }

  if (const auto limit = profile.descriptionLimit) {
    for (const auto& media : variant.media) {
      if (media.altText && static_cast<std::int64_t>(utf16Length(*media.altText)) > *limit) {
        issues.push_back(ValidationIssue::warning(
            "media.alt_too_long",
            "Alt text longer than " + std::to_string(*limit) + " characters will be shortened",
            "media"));
        break;
      }
    }
  }

  for (const auto& media : variant.media) {
    if (!media.width || !media.height) continue;
    std::optional<std::int64_t> limit;
    if (media.isVideo()) {
      limit = profile.videoMatrixLimit;
    } else if (media.mimeType != "image/gif" && !media.mimeType.starts_with("audio/")) {
      limit = profile.imageMatrixLimit;
    }
    if (limit && *media.width * *media.height > *limit) {
      issues.push_back(ValidationIssue::error(
          "media.too_many_pixels",
          media.fileName.value_or(media.id) + " is " + std::to_string(*media.width) + "x" +
              std::to_string(*media.height) + "; this server accepts at most " +
              std::to_string(*limit) + " pixels",
          "media"));
    }
  }

  if (account.tier == PlatformTier::openApi && variant.scheduledAt && *variant.scheduledAt > now) {
    if (!profile.supportsScheduling()) {
      issues.push_back(
          ValidationIssue::error("schedule.unsupported",
                                 profile.schedulingUnsupportedReason() +
                                     "; TOLVARA schedules this one on this device instead",
                                 "scheduledAt"));
    } else if (*variant.scheduledAt - now < kHoldMarginAtCheck) {
      issues.push_back(
          ValidationIssue::error("schedule.too_soon",
                                 profile.softwareLabel() + " only holds posts scheduled at least " +
                                     std::to_string(kServerHoldMinimum.count()) +
                                     " minutes ahead; TOLVARA schedules this one on this device "
                                     "instead",
                                 "scheduledAt"));
    } else if (variant.isThread()) {
      issues.push_back(ValidationIssue::error(
          "schedule.thread",
          "A thread cannot be scheduled on the server (replies need the first "
          "post to exist); let TOLVARA schedule it instead",
          "scheduledAt"));
    }
  }

  if (account.tier == PlatformTier::handoff) {
    if (!profile.isMastodon()) {
      issues.push_back(ValidationIssue::info(
          "handoff.no_share_page",
          profile.softwareLabel() + " has no share page; the text will be copied for you to paste",
          "text"));
    }
    if (variant.hasMedia()) {
      issues.push_back(ValidationIssue::info(
          "handoff.media",
          "Images cannot be attached through the web share page; attach them in the "
          "composer",
          "media"));
    }
  }
  return issues;
}

}  // namespace tolvara
