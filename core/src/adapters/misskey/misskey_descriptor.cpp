#include "adapters/misskey/misskey_descriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "adapters/lenient_json.h"

namespace tolvara {
namespace {

constexpr std::int64_t kMisskeyDefaultFileBytes = 31457280;
constexpr std::int64_t kMisskeyDefaultTextLength = 3000;

// Servers send limits as numbers or numeric strings; take either, truncated.
std::optional<std::int64_t> misskeyConfigInteger(const Json& config, const char* key) {
  const Json* value = lenient_json::at(config, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (value->is_string()) {
    try {
      std::size_t used = 0;
      const std::string text = value->get<std::string>();
      const long long parsed = std::stoll(text, &used);
      if (used == text.size()) return parsed;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

}  // namespace

PlatformDescriptor misskeyDescriptor() {
  PlatformDescriptor d;
  d.id = "misskey";
  d.displayName = "Misskey";
  d.iconKey = "misskey";
  d.homepage = kMisskeyHubPage;
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.docsPath = "docs/platforms/misskey.md";
  d.supportsScheduling = false;
  d.linkField = false;
  d.apiFamily = "misskey-api";

  TextRules& text = d.text;
  text.maxLength = kMisskeyDefaultTextLength;
  text.counting = CountingRule::utf16;
  text.titleRequired = false;
  text.title = false;
  text.threads = true;
  text.contentWarnings = true;
  text.markdown = true;
  text.html = false;
  text.hashtags = true;
  text.tagField = false;
  text.linkInText = true;
  text.note =
      "The limit is set per instance (3,000 on the largest public server, up to 100,000 on some "
      "Sharkey servers); TOLVARA reads it when you connect. Text is MFM (Markdown-like), URLs "
      "count at full length, and a content warning takes at most 100 characters.";

  MediaRules& media = d.media;
  media.maxImages = 16;
  media.maxVideos = 16;
  media.mixedMedia = true;
  media.imageMaxBytes = kMisskeyDefaultFileBytes;
  media.videoMaxBytes = kMisskeyDefaultFileBytes;
  media.imageTypes = {"image/jpeg", "image/png",  "image/gif", "image/webp",
                      "image/avif", "image/apng", "image/bmp", "image/tiff"};
  media.videoTypes = {"video/mp4",  "video/quicktime", "video/webm", "video/ogg",
                      "video/mpeg", "video/x-m4v",     "video/3gpp"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.maxAudio = 16;
  media.audioMaxBytes = kMisskeyDefaultFileBytes;
  media.audioTypes = {"audio/mpeg", "audio/mp4",  "audio/wav",
                      "audio/flac", "audio/aiff", "audio/ogg"};
  media.playsOriginalAudio = true;
  media.audioWithMedia = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;
  media.note =
      "Up to 16 files per note, images, videos and sound files mixed. Per-file size and Drive "
      "capacity are set by your instance (default 30 MB per file, 100 MB Drive). Alt text max "
      "512 characters.";

  d.quotas = {QuotaRule{.id = "misskey.notes_per_hour",
                        .limit = 300,
                        .window = std::chrono::hours(1),
                        .note = "notes per hour (upstream Misskey default; instances can scale it)",
                        .tier = PlatformTier::openApi}};
  d.requirements =
      "Any ordinary account on a Misskey, Sharkey, CherryPick, Firefish or Iceshrimp-JS server. "
      "No developer account or app review is needed.";
  d.pricing =
      "Free. Your server allows about 300 notes and 120 file uploads per hour, and sets its own "
      "file-size and storage limits.";

  d.options = {
      PostOption{.id = "visibility",
                 .label = "Who can see it",
                 .kind = PostOptionKind::choice,
                 .choices = {{"public", "Public"},
                             {"home", "Home (not on the public timelines)"},
                             {"followers", "Followers"},
                             {"specified", "Direct (the people you mention)"}},
                 .defaultLabel = "From the post's visibility",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .apiField = "visibility"},
      PostOption{.id = "localOnly",
                 .label = "This server only",
                 .kind = PostOptionKind::toggle,
                 .help = "The note is not sent to other servers: only people on yours see it.",
                 .defaultValue = false,
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .apiField = "localOnly"},
      PostOption{.id = "reactionAcceptance",
                 .label = "Reactions",
                 .kind = PostOptionKind::choice,
                 .choices = {{"likeOnly", "Likes only"},
                             {"likeOnlyForRemote", "Likes only from other servers"},
                             {"nonSensitiveOnly", "No sensitive reactions"},
                             {"nonSensitiveOnlyForLocalLikeOnlyForRemote",
                              "No sensitive reactions, likes only from other servers"}},
                 .defaultLabel = "All reactions",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = {PlatformTier::openApi},
                 .apiField = "reactionAcceptance"},
      PostOption{.id = "channelId",
                 .label = "Channel ID",
                 .kind = PostOptionKind::text,
                 .help = "Posts the note in a Misskey channel. The ID is the last part of the "
                         "channel's address.",
                 .hint = "e.g. 9xyz1abc2d",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = {PlatformTier::openApi},
                 .apiField = "channelId"},
      PostOption{.id = "visibleUserIds",
                 .label = "Visible to (user IDs)",
                 .kind = PostOptionKind::text,
                 .help = "Not offered: a Direct note reaches the people it mentions, which needs "
                         "no IDs.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::internal,
                 .tiers = {PlatformTier::openApi},
                 .apiField = "visibleUserIds"},
      PostOption{.id = "replyId",
                 .label = "Reply to (note ID)",
                 .kind = PostOptionKind::text,
                 .help = "Not offered: TOLVARA posts new notes and threads of its own, not "
                         "replies to other notes.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::internal,
                 .tiers = {PlatformTier::openApi},
                 .apiField = "replyId"}};
  return d;
}

PlatformDescriptor misskeyDescriptorFor(const ConnectedAccount& account) {
  const auto textLimit = misskeyConfigInteger(account.config, "maxNoteTextLength");
  const auto megabytes = misskeyConfigInteger(account.config, "maxFileSizeMb");
  const auto bytes = misskeyConfigInteger(account.config, "maxFileSize");
  std::optional<std::int64_t> fileLimit;
  if (megabytes && *megabytes <= INT64_MAX / (1024 * 1024)) fileLimit = *megabytes * 1024 * 1024;
  if (bytes) fileLimit = fileLimit ? std::min(*fileLimit, *bytes) : *bytes;

  PlatformDescriptor d = misskeyDescriptor();
  if (!textLimit && !fileLimit) return d;
  d.text.maxLength = textLimit.value_or(kMisskeyDefaultTextLength);
  const std::int64_t perFile = fileLimit.value_or(kMisskeyDefaultFileBytes);
  d.media.imageMaxBytes = perFile;
  d.media.videoMaxBytes = perFile;
  d.media.audioMaxBytes = perFile;
  return d;
}

}  // namespace tolvara
