// What only Pinterest imposes on a Pin before publishing, and the shape of its progress.
#include "adapters/adapter_context.h"
#include "adapters/lenient_json.h"
#include "adapters/pinterest/pinterest_adapter.h"
#include "characters/grapheme_clusters.h"
#include "model/post_variant.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::vector<ValidationIssue> PinterestAdapter::validate(const PostVariant& variant,
                                                        const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  const bool api = account.tier == PlatformTier::byokApi;
  if (variant.threadParts.size() > 1) {
    issues.push_back(ValidationIssue::error(
        "thread.unsupported", "Pinterest has no threads; shorten the description to 800 characters",
        "text"));
  }
  if (api) {
    const auto option = variant.extraAs<std::string>("pinterestBoardId");
    const std::string board = trimSpace(
        option ? *option
               : lenient_json::text(lenient_json::at(account.config, "boardId")).value_or(""));
    if (board.empty()) {
      issues.push_back(ValidationIssue::error(
          "pinterest.no_board", "No Pinterest board chosen; reconnect Pinterest and pick a board",
          "account"));
    }
    for (const char* id : {"pinterestBoardId", "pinterestBoardSectionId"}) {
      const auto value = variant.extraAs<std::string>(id);
      if (!value) continue;
      const std::string trimmed = trimSpace(*value);
      if (trimmed.empty() || std::all_of(trimmed.begin(), trimmed.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      issues.push_back(ValidationIssue::error(
          "pinterest.bad_id",
          std::string(id) + " must be a numeric Pinterest id, not \"" + trimmed + "\"", "account"));
    }
    const std::string sentence = PinterestApi::sandboxSentence(settings_.hosts);
    if (isSandbox(account)) {
      issues.push_back(ValidationIssue::warning(
          "pinterest.trial_private",
          "This Pinterest account posts to Pinterest's API Sandbox (Trial access). " + sentence,
          "account"));
      if (std::any_of(variant.media.begin(), variant.media.end(),
                      [](const MediaAttachment& m) { return m.isVideo(); })) {
        issues.push_back(ValidationIssue::error(
            "pinterest.sandbox_video",
            "Pinterest's API Sandbox cannot make video Pins. Post a photo, or get Standard "
            "access for video Pins",
            "media"));
      }
    } else if (isTrial(account)) {
      issues.push_back(ValidationIssue::warning(
          "pinterest.trial_private",
          "Your Pinterest app has Trial access, and Pinterest lets Trial apps create Pins only "
          "in its API Sandbox. If this Pin is refused, reconnect Pinterest to move the account "
          "there. " +
              sentence,
          "account"));
    }
  }
  if (account.tier == PlatformTier::handoff &&
      graphemeCount(std::string_view(variant.text)) > 500) {
    issues.push_back(ValidationIssue::warning(
        "pinterest.handoff_description",
        "Pinterest's website prefills only 500 characters of description; the full text is on "
        "the clipboard",
        "text"));
  }
  const std::string link = trimSpace(variant.link.value_or(""));
  if (!link.empty()) {
    const auto url = Url::parse(link);
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
      issues.push_back(ValidationIssue::error(
          "link.invalid", "The Pin link must be a web address (https://...)", "link"));
    } else if (utf16Length(link) > 2048) {
      issues.push_back(ValidationIssue::error(
          "link.too_long", "Pinterest links can be at most 2048 characters", "link"));
    }
  }
  std::size_t images = 0;
  bool anyAlt = false;
  for (const MediaAttachment& media : variant.media) {
    if (media.altText && utf16Length(*media.altText) > 500) {
      issues.push_back(ValidationIssue::error("media.alt_too_long",
                                              "Alt text of " + media.fileName.value_or(media.id) +
                                                  " is longer than Pinterest's 500 characters",
                                              "media"));
    }
    if (media.isVideo() && media.durationMs && *media.durationMs < 4000) {
      issues.push_back(ValidationIssue::error(
          "media.video_too_short", "Pinterest videos must be at least 4 seconds long", "media"));
    }
    if (media.isImage()) {
      ++images;
      anyAlt = anyAlt || (media.altText && !media.altText->empty());
    }
  }
  if (images > 1 && anyAlt) {
    issues.push_back(ValidationIssue::info(
        "pinterest.carousel_alt",
        "Pinterest takes alt text only for single-image Pins; carousel alt text is not sent",
        "media"));
  }
  if (variant.visibility == Visibility::private_ || variant.visibility == Visibility::followers) {
    issues.push_back(ValidationIssue::warning(
        "visibility.board",
        "Pinterest has no per-Pin visibility; anyone who can see the board will see this Pin",
        "visibility"));
  }
  return issues;
}

ProgressShape PinterestAdapter::progressShape(const PostVariant& variant) const {
  const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                 [](const MediaAttachment& m) { return m.isVideo(); });
  return ProgressShape::forVariant(
      variant, video ? ProgressFamily::waitNoNumber : ProgressFamily::direct, 1);
}

}  // namespace tolvara
