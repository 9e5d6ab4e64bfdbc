#include "adapters/pinterest/pinterest_descriptor.h"

namespace tolvara {

PlatformDescriptor pinterestDescriptor() {
  PlatformDescriptor d;
  d.id = "pinterest";
  d.displayName = "Pinterest";
  d.iconKey = "pinterest";
  d.homepage = "https://www.pinterest.com";
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;
  d.personalAccounts = false;
  d.requirements =
      "Automatic posting needs a Pinterest business account (converting a personal account is "
      "free and keeps your profile) and your own Pinterest developer app, which Pinterest must "
      "approve before it works. Until Pinterest also grants the app Standard access, it can only "
      "make test Pins in Pinterest's API Sandbox, which only you can see.";
  d.pricing =
      "Free. With Trial access Pinterest allows about 300 new Pins and 1000 API calls per day, as "
      "test Pins in its API Sandbox that only you can see (no video Pins); Standard access (after "
      "a video review by Pinterest) makes them public.";
  d.docsPath = "docs/platforms/pinterest.md";
  d.supportsScheduling = false;
  d.linkField = true;

  TextRules& text = d.text;
  text.maxLength = 800;
  text.counting = CountingRule::utf16;
  text.maxTitleLength = 100;
  text.titleRequired = false;
  text.title = true;
  text.hashtags = true;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = false;
  text.note =
      "A Pin has a title (up to 100 characters), a description (up to 800) and a separate link "
      "field (the page the Pin leads to). Hashtags are plain text in the description. No threads "
      "or content warnings. When Pinterest is opened through the web hand-off only 500 "
      "characters of description are prefilled.";

  MediaRules& media = d.media;
  media.maxImages = 5;
  media.maxVideos = 1;
  media.mediaRequired = true;
  media.mixedMedia = false;
  media.imageMaxBytes = 20'971'520;
  media.maxVideoSeconds = 300;
  media.imageTypes = {"image/jpeg", "image/png"};
  media.videoTypes = {"video/mp4", "video/x-m4v"};
  media.altText = true;
  media.note =
      "Every Pin needs an image or a video. One image, or 2 to 5 images as a carousel; JPEG or "
      "PNG, up to 20 MB. Or one MP4/M4V video, 4 seconds to 5 minutes. Images and video cannot "
      "be mixed. Recommended shape 2:3 (1000 x 1500 px), 9:16 for video. Alt text up to 500 "
      "characters (single-image Pins).";
  media.maxAudio = 0;
  media.audioAsVideo = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {
      QuotaRule{.id = "pinterest.trial.writes_per_day",
                .limit = 300,
                .window = std::chrono::hours(24),
                .note = "Trial access: 300 Pin/board/media writes per app per day (a video Pin "
                        "uses 2). Raise this if your app has Standard access (100 per minute).",
                .tier = PlatformTier::byokApi},
      QuotaRule{.id = "pinterest.trial.requests_per_day",
                .limit = 1000,
                .window = std::chrono::hours(24),
                .note = "Trial access: 1000 API calls per app per day in total.",
                .tier = PlatformTier::byokApi}};

  const std::set<PlatformTier> api{PlatformTier::byokApi};
  d.options = {
      PostOption{.id = "pinterestBoardId",
                 .label = "Board ID",
                 .kind = PostOptionKind::text,
                 .help = "Empty: the board chosen for the account.",
                 .hint = "Numbers only",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = api,
                 .aliases = {"board"},
                 .apiField = "board_id"},
      PostOption{.id = "pinterestBoardSectionId",
                 .label = "Board section ID",
                 .kind = PostOptionKind::text,
                 .hint = "Numbers only",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .apiField = "board_section_id"},
      PostOption{.id = "pinterestCoverImageUrl",
                 .label = "Video cover image (link)",
                 .kind = PostOptionKind::text,
                 .hint = "https://",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .condition = "Video Pins.",
                 .apiField = "media_source.cover_image_url"},
      PostOption{.id = "pinterestCoverKeyFrameSeconds",
                 .label = "Video cover frame (seconds)",
                 .kind = PostOptionKind::number,
                 .hint = "1",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .condition = "Video Pins without a cover image.",
                 .apiField = "media_source.cover_image_key_frame_time"},
      PostOption{.id = "pinterestMediaUrl",
                 .label = "Media link",
                 .kind = PostOptionKind::text,
                 .help = "Set by TOLVARA: the link of the media on your media host, when it is "
                         "there already.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::internal,
                 .tiers = api,
                 .aliases = {"mediaUrl"},
                 .apiField = "media_source.url"}};
  return d;
}

}  // namespace tolvara
