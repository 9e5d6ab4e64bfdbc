#include "adapters/linkedin/linkedin_checks.h"

#include <algorithm>

#include "adapters/lenient_json.h"
#include "adapters/linkedin/linkedin_adapter.h"
#include "adapters/linkedin/linkedin_descriptor.h"
#include "adapters/linkedin/little_text.h"
#include "text/rules_validator.h"
#include "text/text_counter.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool hasConfigText(const ConnectedAccount& account, const char* key) {
  return !lenient_json::text(lenient_json::at(account.config, key)).value_or("").empty();
}

std::string attachmentName(const MediaAttachment& media) {
  return media.fileName && !media.fileName->empty() ? *media.fileName : media.id;
}

}  // namespace

std::vector<ValidationIssue> linkedInChecks(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const PlatformDescriptor& descriptor) {
  std::vector<ValidationIssue> issues = RulesValidator::validate(variant, descriptor, account.tier);
  if (variant.isThread()) {
    issues.push_back(ValidationIssue::error(
        "thread.unsupported", "LinkedIn has no threads; shorten the text to 3000 characters",
        "text"));
  }
  if (account.tier == PlatformTier::byokApi) {
    if (!hasConfigText(account, "personUrn") && !hasConfigText(account, "sub")) {
      issues.push_back(ValidationIssue::error(
          "account.not_connected", "This LinkedIn account is not fully connected; reconnect it",
          "account"));
    }
    const std::string commentary = LinkedInAdapter::commentaryFor(variant);
    const std::size_t n = TextCounter::count(commentary, descriptor.text);
    const bool reported = std::any_of(issues.begin(), issues.end(), [](const ValidationIssue& i) {
      return i.code == "text.too_long";
    });
    if (n > static_cast<std::size_t>(kLinkedInMaxText)) {
      if (!reported) {
        issues.push_back(ValidationIssue::error("text.too_long",
                                                "Text plus link is " + std::to_string(n) + "/" +
                                                    std::to_string(kLinkedInMaxText) +
                                                    " characters for LinkedIn",
                                                "text"));
      }
    } else if (utf16Length(LittleText::escape(commentary)) >
               static_cast<std::size_t>(kLinkedInMaxText)) {
      issues.push_back(ValidationIssue::warning(
          "text.escape_budget",
          "Special characters ( ) [ ] { } < > @ | ~ _ * need escaping on LinkedIn and may push "
          "the post over 3000 characters; LinkedIn might refuse it",
          "text"));
    }
  }
  for (const MediaAttachment& media : variant.media) {
    const std::string name = attachmentName(media);
    if (media.isImage() && media.width && media.height) {
      const std::int64_t pixels = *media.width * *media.height;
      if (pixels >= kLinkedInMaxPixels) {
        issues.push_back(
            ValidationIssue::error("media.image_pixels",
                                   name + " has " + std::to_string(pixels) +
                                       " pixels; LinkedIn allows fewer than 36,152,320",
                                   "media"));
      }
    }
    if (media.isVideo()) {
      if (media.sizeBytes < kLinkedInMinVideoBytes) {
        issues.push_back(ValidationIssue::error(
            "media.video_too_small", name + " is smaller than LinkedIn's 75 KB minimum", "media"));
      }
      if (media.durationMs && *media.durationMs < kLinkedInMinVideoMs) {
        issues.push_back(ValidationIssue::error(
            "media.video_too_short", "LinkedIn videos must be at least 3 seconds long", "media"));
      }
    }
    if (utf16Length(media.altText.value_or("")) > kLinkedInMaxAltText) {
      issues.push_back(ValidationIssue::error(
          "media.alt_too_long", "Alt text is longer than LinkedIn's 4086 characters", "media"));
    }
  }
  if (variant.visibility == Visibility::unlisted) {
    issues.push_back(ValidationIssue::warning("visibility.unlisted",
                                              "LinkedIn has no unlisted posts; this will be public",
                                              "visibility"));
  } else if (variant.visibility == Visibility::private_) {
    issues.push_back(ValidationIssue::warning(
        "visibility.private",
        "LinkedIn has no private posts; this will be visible to your connections", "visibility"));
  }
  if (!trimSpace(variant.title.value_or("")).empty()) {
    const bool linkCard = !trimSpace(variant.link.value_or("")).empty() && variant.media.empty();
    const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                   [](const MediaAttachment& m) { return m.isVideo(); });
    if (!linkCard && !video) {
      issues.push_back(ValidationIssue::info(
          "title.unused",
          "LinkedIn only shows a title on link cards and videos; it will not appear in this post",
          "title"));
    }
  }
  return issues;
}

}  // namespace tolvara
