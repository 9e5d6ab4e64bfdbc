#include "adapters/lemmy/lemmy_descriptor.h"

#include <chrono>

namespace tolvara {

PlatformDescriptor lemmyDescriptor() {
  PlatformDescriptor d;
  d.id = "lemmy";
  d.displayName = "Lemmy";
  d.iconKey = "lemmy";
  d.homepage = "https://join-lemmy.org";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.maxLength = 50000;
  text.counting = CountingRule::utf16;
  text.maxTitleLength = 200;
  text.titleRequired = true;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = true;
  text.html = false;
  text.hashtags = false;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = false;
  text.note =
      "Every post needs a title (3-200 characters, one line) and a community. The body is "
      "Markdown, up to 50000 characters. The link goes into the post's own URL field. No "
      "hashtags; NSFW is a flag.";

  MediaRules& media = d.media;
  media.maxImages = 1;
  media.maxVideos = 1;
  media.mixedMedia = false;
  media.imageMaxBytes = 20971520;
  media.videoMaxBytes = 20971520;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp", "image/avif"};
  media.videoTypes = {"video/mp4", "video/webm"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = false;
  media.note =
      "One image per post, uploaded to your instance (pict-rs). The size limit is set by the "
      "instance (20 MB on a stock install, much lower on some). Video only works where the admin "
      "allows it.";
  media.maxAudio = 0;
  media.playsOriginalAudio = false;
  media.audioWithMedia = false;
  media.audioAsVideo = false;
  media.audioAsLink = true;
  media.audioVideoOption = true;
  media.audioVideoFps = 1;
  media.maxVideoFrames = 900;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "lemmy.posts_per_10min",
                        .limit = 6,
                        .window = std::chrono::minutes(10),
                        .note = "posts per 10 minutes per IP (Lemmy default; your instance can "
                                "change it). Image uploads: 6 per hour by default.",
                        .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any ordinary account on a Lemmy instance, such as lemmy.world or lemmy.ml. No developer "
      "account, app or review is needed; you sign in with your username and password.";
  d.pricing =
      "Free. By default an instance allows about 6 posts every 10 minutes and 6 image uploads an "
      "hour; each instance sets its own limits and image size.";
  d.docsPath = "docs/platforms/lemmy.md";
  d.supportsScheduling = false;
  d.linkField = true;
  d.apiFamily = "lemmy-api";

  d.options = {
      PostOption{.id = "community",
                 .label = "Community",
                 .kind = PostOptionKind::text,
                 .help = "Empty: the account's community.",
                 .hint = "e.g. technology@lemmy.world",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .apiField = "community_id (looked up by name)"},
      PostOption{.id = "nsfw",
                 .label = "Mark as NSFW",
                 .kind = PostOptionKind::toggle,
                 .help = "A post marked sensitive is NSFW anyway.",
                 .defaultValue = false,
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .apiField = "nsfw"},
      PostOption{.id = "communityId",
                 .label = "Community ID",
                 .kind = PostOptionKind::number,
                 .help = "Lemmy's number for the community. It wins over the name.",
                 .hint = "e.g. 1234",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .apiField = "community_id"},
      PostOption{.id = "languageId",
                 .label = "Language ID",
                 .kind = PostOptionKind::number,
                 .help = "Lemmy's number for the post's language. Empty: the post's language.",
                 .hint = "e.g. 37",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .apiField = "language_id"}};
  return d;
}

}  // namespace tolvara
