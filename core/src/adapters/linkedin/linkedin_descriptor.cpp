#include "adapters/linkedin/linkedin_descriptor.h"

namespace tolvara {

PlatformDescriptor linkedInDescriptor(const std::string& webHost) {
  PlatformDescriptor d;
  d.id = "linkedin";
  d.displayName = "LinkedIn";
  d.iconKey = "linkedin";
  d.homepage = webHost + "/";
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;

  TextRules& text = d.text;
  text.maxLength = kLinkedInMaxText;
  text.counting = CountingRule::utf16;
  text.titleRequired = false;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = false;
  text.html = false;
  text.hashtags = true;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Up to 3000 characters. LinkedIn does not document the counting unit, so TOLVARA counts "
      "UTF-16 code units (emoji count as 2). Special characters ( ) [ ] { } < > @ | ~ _ * # are "
      "escaped automatically; the extra backslashes may count toward the limit. The title is "
      "only used as the link-card title or the video title. No threads, no content warnings.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 1;
  media.gifAlone = false;
  media.gifsAsVideo = false;
  media.mediaRequired = false;
  media.mixedMedia = false;
  media.videoMaxBytes = 500'000'000;
  media.maxVideoSeconds = 1800;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif"};
  media.videoTypes = {"video/mp4"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = false;
  media.maxAudio = 0;
  media.playsOriginalAudio = false;
  media.audioWithMedia = false;
  media.audioAsVideo = true;
  media.audioAsLink = false;
  media.audioVideoOption = false;
  media.paragraphMediaStyle = ParagraphMediaStyle::markers;
  media.note =
      "JPG, PNG or GIF (GIF up to 250 frames), fewer than 36,152,320 pixels; 1 image, or 2 to 20 "
      "images as a multi-image post. One MP4 video, 3 s to 30 min, 75 KB to 500 MB. Images and "
      "video cannot be mixed.";

  d.quotas = {QuotaRule{.id = "linkedin.requests_per_day",
                        .limit = 150,
                        .window = std::chrono::hours(24),
                        .note = "API calls per member per day (resets 00:00 UTC); each image or "
                                "video upload uses 2-3 extra calls",
                        .tier = PlatformTier::byokApi}};
  d.personalAccounts = true;
  d.requirements =
      "A normal LinkedIn profile is enough. For automatic posting you create a free LinkedIn "
      "developer app, which must be linked to a LinkedIn company Page you administer (creating a "
      "Page is free).";
  d.pricing =
      "Free. LinkedIn allows about 150 API calls per member per day, and you must reconnect every "
      "60 days because LinkedIn sign-ins expire and cannot be renewed automatically.";
  d.docsPath = "docs/platforms/linkedin.md";
  d.supportsScheduling = false;
  d.linkField = true;

  d.options = {
      PostOption{.id = "linkedinVisibility",
                 .label = "Who can see it",
                 .kind = PostOptionKind::choice,
                 .choices = {{"PUBLIC", "Anyone"},
                             {"CONNECTIONS", "Connections only"},
                             {"LOGGED_IN", "Signed-in LinkedIn members"}},
                 .defaultLabel = "From the post's visibility",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = {PlatformTier::byokApi},
                 .apiField = "visibility"},
      PostOption{.id = "linkedinDisableReshare",
                 .label = "Turn off reshares",
                 .kind = PostOptionKind::toggle,
                 .defaultValue = false,
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = {PlatformTier::byokApi},
                 .apiField = "isReshareDisabledByAuthor"},
      PostOption{.id = "linkTitle",
                 .label = "Link title",
                 .kind = PostOptionKind::text,
                 .help = "The title on the article card of the post's link. Empty: the post's "
                         "title.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = {PlatformTier::byokApi},
                 .apiField = "content.article.title"},
      PostOption{.id = "linkDescription",
                 .label = "Link description",
                 .kind = PostOptionKind::text,
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = {PlatformTier::byokApi},
                 .apiField = "content.article.description"}};
  return d;
}

}  // namespace tolvara
