#include "adapters/tumblr/tumblr_checks.h"

#include "adapters/lenient_json.h"
#include "adapters/tumblr/tumblr_adapter.h"
#include "adapters/tumblr/tumblr_api.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::vector<ValidationIssue> tumblrChecks(const PostVariant& variant,
                                          const ConnectedAccount& account, Timestamp now) {
  std::vector<ValidationIssue> issues;
  const bool api = account.tier == PlatformTier::byokApi;
  if (api &&
      lenient_json::text(lenient_json::at(account.config, "blogName")).value_or("").empty()) {
    issues.push_back(ValidationIssue::error(
        "account.no_blog", "This Tumblr account has no blog selected; reconnect it", "account"));
  }
  for (const MediaAttachment& media : variant.media) {
    if (media.mimeType == "image/gif" && media.sizeBytes > 10'485'760) {
      issues.push_back(ValidationIssue::error(
          "media.gif_too_large",
          media.fileName.value_or(media.id) + " is larger than Tumblr's 10 MB limit for GIFs",
          "media"));
    }
    if (media.altText && codePointCount(*media.altText) > 4096) {
      issues.push_back(ValidationIssue::error(
          "media.alt_too_long", "Alt text is longer than Tumblr's 4,096 characters", "media"));
    }
  }
  const std::string body = tumblr::bodyText(variant);
  const std::size_t blocks = TumblrApi::countTextBlocks(body) +
                             (trimSpace(variant.title.value_or("")).empty() ? 0 : 1) +
                             variant.media.size();
  // One more stays free for the link block.
  if (blocks + 1 > 1000) {
    issues.push_back(ValidationIssue::error(
        "text.too_many_blocks", "Tumblr posts can have at most 1,000 paragraphs and media items",
        "text"));
  }
  if (TumblrApi::countLinks(body) > 100) {
    issues.push_back(ValidationIssue::warning(
        "text.too_many_links", "Tumblr links at most 100 URLs per post; the rest stay plain text",
        "text"));
  }
  for (const std::string& tag : variant.tags) {
    if (tag.find(',') != std::string::npos) {
      issues.push_back(ValidationIssue::warning(
          "tags.comma", "Tumblr tags cannot contain commas; they will be replaced by spaces",
          "tags"));
      break;
    }
  }
  const auto type = tumblr::postType(variant);
  if (const Json* raw = lenient_json::at(variant.extra, "tumblrPostType");
      raw != nullptr && !raw->is_null() && !type) {
    const std::string written = raw->is_string() ? raw->get<std::string>() : raw->dump();
    if (!trimSpace(written).empty()) {
      issues.push_back(
          ValidationIssue::error("tumblr.post_type",
                                 "Unknown Tumblr post type \"" + written +
                                     "\"; choose quote, chat or audio (or leave it automatic)",
                                 "extra"));
    }
  }
  const bool blankBody = trimSpace(body).empty();
  if (type == "quote" && blankBody) {
    issues.push_back(ValidationIssue::error(
        "tumblr.quote_empty", "A Tumblr quote post needs the quote as its text", "text"));
  } else if (type == "chat" && blankBody) {
    issues.push_back(ValidationIssue::error(
        "tumblr.chat_empty",
        "A Tumblr chat post needs its lines as the text (\"Alex: hi\", one per line)", "text"));
  } else if (type == "audio" && !tumblr::audioUrl(variant)) {
    issues.push_back(ValidationIssue::error(
        "tumblr.audio_url",
        "A Tumblr audio post needs a link to the track (SoundCloud, Spotify, Bandcamp...) in the "
        "Link field or the text",
        "link"));
  }
  if (auto state = tumblr::stateOption(variant); state && state->empty()) {
    issues.push_back(ValidationIssue::error("tumblr.state",
                                            "Unknown Tumblr post state \"" +
                                                *variant.extraAs<std::string>("state") +
                                                "\"; use published, queue, draft or private",
                                            "extra"));
  }
  if (api && variant.scheduledAt && *variant.scheduledAt > now) {
    const std::string state = tumblr::effectiveState(variant);
    if (state == "draft" || state == "private") {
      issues.push_back(
          ValidationIssue::error("schedule.state",
                                 "Tumblr can only hold queued posts, not " +
                                     std::string(state == "draft" ? "drafts" : "private posts") +
                                     "; TOLVARA keeps this schedule itself",
                                 "scheduledAt"));
    } else {
      std::int64_t bytes = 0;
      for (const MediaAttachment& media : variant.media) bytes += media.sizeBytes;
      const auto lead = TumblrApi::scheduleLead(bytes);
      if (*variant.scheduledAt < now + lead) {
        issues.push_back(ValidationIssue::error(
            "schedule.too_soon",
            "Tumblr needs the post at least " +
                std::to_string(std::chrono::duration_cast<std::chrono::minutes>(lead).count()) +
                " minutes before its publishing time; TOLVARA keeps this schedule itself",
            "scheduledAt"));
      }
    }
  }
  if (variant.visibility == Visibility::unlisted || variant.visibility == Visibility::followers) {
    issues.push_back(ValidationIssue::warning(
        "visibility.public",
        "Tumblr has no unlisted or followers-only posts; this will be public (choose private to "
        "hide it)",
        "visibility"));
  }
  if (variant.sensitive) {
    issues.push_back(ValidationIssue::info(
        "tumblr.community_label",
        "Tumblr content labels cannot be set through the API; add them on tumblr.com after "
        "posting",
        "sensitive"));
  }
  if (account.tier == PlatformTier::handoff && variant.hasMedia()) {
    issues.push_back(ValidationIssue::info(
        "handoff.media",
        "Tumblr's website cannot receive files from TOLVARA: you drag the files into the post "
        "(with a media host set up in Settings, photos are filled in for you)",
        "media"));
  }
  return issues;
}

}  // namespace tolvara
