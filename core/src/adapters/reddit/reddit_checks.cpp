// What only Reddit imposes on a post before publishing, and the shape of its progress.
#include "adapters/lenient_json.h"
#include "adapters/reddit/reddit_adapter.h"
#include "adapters/reddit/reddit_post_options.h"
#include "model/post_variant.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
std::vector<ValidationIssue> RedditAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  const bool api = account.tier == PlatformTier::byokApi || account.tier == PlatformTier::openApi;
  const auto subreddit = subredditFor(variant, account);
  if (api && !subreddit) {
    issues.push_back(ValidationIssue::error(
        "reddit.subreddit_required",
        "Choose a subreddit for this post (or set a default subreddit on the account)",
        "subreddit"));
  } else if (subreddit && !isSubredditName(*subreddit)) {
    issues.push_back(ValidationIssue::error("reddit.subreddit_invalid",
                                            "\"" + *subreddit + "\" is not a valid subreddit name",
                                            "subreddit"));
  }
  if (const auto flair = reddit_options::text(variant, {"flairId", "flair_id"});
      flair && utf16Length(*flair) > 36) {
    issues.push_back(ValidationIssue::error("reddit.flair_id",
                                            "Flair id is longer than 36 characters", "flair"));
  }
  if (const auto flair = reddit_options::text(variant, {"flairText", "flair_text"});
      flair && utf16Length(*flair) > 64) {
    issues.push_back(ValidationIssue::error("reddit.flair_text",
                                            "Flair text is longer than 64 characters", "flair"));
  }
  const bool hasVideo = std::any_of(variant.media.begin(), variant.media.end(),
                                    [](const MediaAttachment& m) { return m.isVideo(); });
  if (api && hasVideo && !reddit_options::text(variant, {"videoPoster"})) {
    issues.push_back(ValidationIssue::info(
        "reddit.video_poster",
        "Reddit needs a video thumbnail; TOLVARA uploads a plain dark one unless you pick a "
        "poster image",
        "media"));
  }
  if (!trimSpace(variant.link.value_or("")).empty() && variant.hasMedia()) {
    issues.push_back(ValidationIssue::info(
        "reddit.link_in_body", "Media posts have no link field; the link is added to the text",
        "link"));
  }
  const RedditKind kind = kindFor(variant);
  const std::string body = bodyFor(variant, kind);
  const bool bodyless =
      kind == RedditKind::link || kind == RedditKind::image || kind == RedditKind::video;
  if (api && !body.empty() && bodyless) {
    if (reddit_options::toggle(variant, {"bodyAsComment"}, true)) {
      issues.push_back(ValidationIssue::info(
          "reddit.body_as_comment",
          "Link, image and video posts have no body; the text is posted as your first comment",
          "text"));
      if (utf16Length(body) > 10'000) {
        issues.push_back(ValidationIssue::error(
            "reddit.comment_too_long",
            "The text is over the 10,000 characters a Reddit comment can hold", "text"));
      }
    } else {
      issues.push_back(ValidationIssue::warning(
          "reddit.body_dropped",
          "Link, image and video posts have no body; the text will not be posted", "text"));
    }
  }
  if (api &&
      lenient_json::text(lenient_json::at(account.config, "clientId")).value_or("").empty()) {
    issues.push_back(ValidationIssue::error(
        "account.not_configured", "This Reddit account has no client ID; reconnect it", "account"));
  }
  return issues;
}

ProgressShape RedditAdapter::progressShape(const PostVariant& variant) const {
  const RedditKind kind = kindFor(variant);
  // Reddit makes an image or video post from the upload without saying how far it is.
  const bool processed = kind == RedditKind::image || kind == RedditKind::video;
  return ProgressShape::forVariant(
      variant, processed ? ProgressFamily::waitNoNumber : ProgressFamily::direct, false, 1);
}

}  // namespace tolvara
