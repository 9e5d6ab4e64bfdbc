#include "adapters/bluesky/bluesky_descriptor.h"

#include "adapters/bluesky/bluesky_api.h"

namespace tolvara {

PlatformDescriptor blueskyDescriptor() {
  PlatformDescriptor d;
  d.id = "bluesky";
  d.displayName = "Bluesky";
  d.iconKey = "bluesky";
  d.homepage = kBlueskyWebApp;
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.docsPath = "docs/platforms/bluesky.md";
  d.supportsScheduling = false;
  d.linkField = false;
  d.apiFamily = "atproto";

  TextRules& text = d.text;
  text.maxLength = 300;
  text.counting = CountingRule::graphemes;
  text.titleRequired = false;
  text.title = false;
  text.threads = true;
  text.contentWarnings = false;
  text.markdown = false;
  text.html = false;
  text.hashtags = true;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "300 graphemes and at most 3,000 UTF-8 bytes per post. URLs count in full. Links, "
      "@mentions and #hashtags become clickable facets.";

  MediaRules& media = d.media;
  media.maxImages = 4;
  media.maxVideos = 1;
  media.imageMaxBytes = 2000000;
  media.videoMaxBytes = 300000000;
  media.maxVideoSeconds = 600;
  media.imageTypes = {"image/jpeg", "image/png", "image/webp", "image/gif"};
  media.videoTypes = {"video/mp4"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = true;
  media.note =
      "Up to 4 images (2,000,000 bytes each) or one MP4 video (300 MB, 10 minutes), never both. "
      "GIFs are shown as still images. Video needs a verified email and has a daily upload "
      "limit.";
  media.maxAudio = 0;
  media.audioAsVideo = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "bluesky.posts_per_hour",
                        .limit = 1666,
                        .window = std::chrono::hours(1),
                        .note = "posts per hour (5,000 write points, 3 per post)",
                        .tier = PlatformTier::openApi},
              QuotaRule{.id = "bluesky.posts_per_day",
                        .limit = 11666,
                        .window = std::chrono::hours(24),
                        .note = "posts per day (35,000 write points, 3 per post)",
                        .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any free Bluesky account, including ones on a self-hosted AT Protocol server. You only "
      "need to create an app password in Bluesky settings; no developer account or app review.";
  d.pricing =
      "Free with no paid tiers. Bluesky only caps how fast you post (about 1,600 posts an hour) "
      "and how many videos you upload per day.";

  d.options = {
      PostOption{.id = "bluesky.selfLabel",
                 .label = "Content label",
                 .kind = PostOptionKind::choice,
                 .help = "A label on the post's photos or video, so people who hide that content "
                         "do not see them.",
                 .choices = {{"sexual", "Suggestive"},
                             {"nudity", "Nudity"},
                             {"porn", "Adult"},
                             {"graphic-media", "Graphic media"}},
                 .defaultLabel = "None (Graphic media when the post is marked sensitive)",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = {PlatformTier::openApi},
                 .condition = "Posts with photos or a video only.",
                 .apiField = "labels (com.atproto.label.defs#selfLabels)"},
      PostOption{
          .id = "bluesky.linkCard",
          .label = "Link card",
          .kind = PostOptionKind::toggle,
          .help = "A preview card for the post's link. Off: the link stays in the text only.",
          .defaultValue = true,
          .scope = PostOptionScope::postOrAccount,
          .surface = PostOptionSurface::more,
          .tiers = {PlatformTier::openApi},
          .apiField = "embed (app.bsky.embed.external)"}};
  return d;
}

}  // namespace tolvara
