#include "adapters/lemmy/lemmy_checks.h"

#include <cmath>
#include <regex>

#include "adapters/lemmy/lemmy_descriptor.h"
#include "adapters/lenient_json.h"
#include "text/rules_validator.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::optional<std::string> lemmyNonEmptyText(const Json* value) {
  auto text = lenient_json::text(value);
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::int64_t> lemmyIntegerOf(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  const double number = value->get<double>();
  if (!std::isfinite(number) || std::fabs(number) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(number));
}

std::optional<LemmyCommunityTarget> lemmyCommunityTarget(const PostVariant& variant,
                                                         const ConnectedAccount& account) {
  if (auto id = lemmyIntegerOf(lenient_json::at(variant.extra, "communityId"))) return *id;
  if (auto name = lemmyNonEmptyText(lenient_json::at(variant.extra, "community"))) return *name;
  if (auto id = lemmyIntegerOf(lenient_json::at(account.config, "communityId"))) return *id;
  if (auto name = lemmyNonEmptyText(lenient_json::at(account.config, "community"))) return *name;
  return std::nullopt;
}

std::string lemmyCleanTitle(const std::optional<std::string>& title) {
  if (!title) return {};
  static const std::regex breaks(R"(\s*[\r\n]+\s*)");
  return trimSpace(std::regex_replace(*title, breaks, " "));
}

std::string lemmyBody(const PostVariant& variant) {
  return trimSpace(variant.isThread() ? joined(variant.threadParts, "\n\n") : variant.text);
}

std::optional<std::string> lemmyLink(const PostVariant& variant) {
  if (!variant.link) return std::nullopt;
  std::string link = trimSpace(*variant.link);
  if (link.empty()) return std::nullopt;
  return link;
}

bool lemmyNsfw(const PostVariant& variant) {
  const Json* option = lenient_json::at(variant.extra, "nsfw");
  return variant.sensitive || (option && option->is_boolean() && option->get<bool>());
}

std::optional<std::int64_t> lemmyLanguageId(const PostVariant& variant,
                                            const ConnectedAccount& account) {
  if (auto id = lemmyIntegerOf(lenient_json::at(variant.extra, "languageId"))) return *id;
  if (!variant.language) return std::nullopt;
  std::string code = asciiLower(trimSpace(*variant.language));
  std::replace(code.begin(), code.end(), '_', '-');
  if (code.empty()) return std::nullopt;
  const Json* languages = lenient_json::at(account.config, "languages");
  if (!languages || !languages->is_object()) return std::nullopt;
  if (auto id = lemmyIntegerOf(lenient_json::at(*languages, code.c_str()))) return *id;
  const std::string primary = code.substr(0, code.find('-'));
  return lemmyIntegerOf(lenient_json::at(*languages, primary.c_str()));
}

std::vector<ValidationIssue> lemmyValidate(const PostVariant& variant,
                                           const ConnectedAccount& account) {
  std::vector<ValidationIssue> issues =
      RulesValidator::validate(variant, lemmyDescriptor(), account.tier);
  const std::string title = lemmyCleanTitle(variant.title);
  if (!title.empty() && codePointCount(title) < 3) {
    issues.push_back(ValidationIssue::error("title.too_short",
                                            "Lemmy titles need at least 3 characters", "title"));
  }
  if (variant.title && variant.title->find('\n') != std::string::npos) {
    issues.push_back(ValidationIssue::warning(
        "title.newline", "Lemmy titles are one line; line breaks become spaces", "title"));
  }
  if (!lemmyCommunityTarget(variant, account)) {
    if (account.tier == PlatformTier::handoff) {
      issues.push_back(ValidationIssue::info(
          "lemmy.community_on_page", "You will choose the Lemmy community on the Create post page",
          "account"));
    } else {
      issues.push_back(ValidationIssue::error(
          "lemmy.community_required",
          "Choose a community for Lemmy (set a default community on the account or one for this "
          "post)",
          "account"));
    }
  }
  if (const auto link = lemmyLink(variant)) {
    const auto url = Url::parse(*link);
    if (!url || (url->scheme != "http" && url->scheme != "https" && url->scheme != "magnet")) {
      issues.push_back(ValidationIssue::error(
          "link.invalid", "Lemmy links must start with http://, https:// or magnet:", "link"));
    }
    if (utf16Length(*link) > 2000) {
      issues.push_back(ValidationIssue::error("link.too_long",
                                              "The link is longer than 2000 characters", "link"));
    }
  }
  if (std::any_of(variant.media.begin(), variant.media.end(), [](const MediaAttachment& m) {
        return m.altText && utf16Length(*m.altText) > 1500;
      })) {
    issues.push_back(ValidationIssue::warning(
        "media.alt_too_long", "Alt text longer than 1500 characters will be shortened", "media"));
  }
  if (account.tier == PlatformTier::openApi) {
    if (std::any_of(variant.media.begin(), variant.media.end(),
                    [](const MediaAttachment& m) { return m.kind() == MediaKind::video; })) {
      issues.push_back(ValidationIssue::warning(
          "media.video_instance", "Video uploads only work if your Lemmy instance allows them",
          "media"));
    }
    if (variant.hasMedia() && lemmyLink(variant)) {
      issues.push_back(ValidationIssue::info(
          "media.embedded", "The post links to your URL; the image is shown at the top of the text",
          "media"));
    }
  }
  if (account.tier == PlatformTier::handoff && variant.hasMedia()) {
    issues.push_back(ValidationIssue::warning(
        "media.handoff",
        "The Lemmy web composer cannot be given files; upload the image yourself on the page",
        "media"));
  }
  return issues;
}

}  // namespace tolvara
