#include "adapters/youtube/youtube_descriptor.h"

#include "adapters/youtube/youtube_endpoints.h"

namespace tolvara {

const std::vector<std::pair<std::string, std::string>>& youtubeCategories() {
  static const std::vector<std::pair<std::string, std::string>> categories{
      {"1", "Film & Animation"},
      {"2", "Autos & Vehicles"},
      {"10", "Music"},
      {"15", "Pets & Animals"},
      {"17", "Sports"},
      {"19", "Travel & Events"},
      {"20", "Gaming"},
      {"22", "People & Blogs"},
      {"23", "Comedy"},
      {"24", "Entertainment"},
      {"25", "News & Politics"},
      {"26", "Howto & Style"},
      {"27", "Education"},
      {"28", "Science & Technology"},
      {"29", "Nonprofits & Activism"}};
  return categories;
}

PlatformDescriptor youtubeDescriptor(const std::string& webRoot) {
  PlatformDescriptor d;
  d.id = "youtube";
  d.displayName = "YouTube videos";
  d.shortName = "YT videos";
  d.iconKey = "youtube";
  d.homepage = webRoot;
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;
  d.categories = {PlatformCategory::video};
  d.docsPath = "docs/platforms/youtube.md";
  d.requirements =
      "A Google account with a YouTube channel. \"Your own API keys\" also needs a free Google "
      "Cloud project with an OAuth client that you create yourself (about 10 minutes); hand-off "
      "only needs the YouTube app or website.";
  d.pricing =
      "Free: Google gives every project 100 uploads a day and sells no paid plan. Uploads from a "
      "project Google has not audited (yours) may be locked to PRIVATE by YouTube; if that "
      "happens, use hand-off for public videos.";

  TextRules& text = d.text;
  text.maxLength = 5000;
  text.counting = CountingRule::utf8Bytes;
  text.title = true;
  text.titleRequired = true;
  text.maxTitleLength = 100;
  text.tagField = true;
  text.note =
      "Title max 100 characters, description max 5000 bytes (UTF-8); neither may contain < or "
      ">. Tags go into the tags field: all tags together max 500 characters, counting the commas "
      "between them and two quote marks for every tag that contains a space.";

  MediaRules& media = d.media;
  media.maxImages = 0;
  media.maxVideos = 1;
  media.mediaRequired = true;
  media.videoMaxBytes = 274'877'906'944;
  media.maxVideoSeconds = 43'200;
  media.videoTypes = {"video/mp4",       "video/quicktime", "video/webm",
                      "video/x-msvideo", "video/x-ms-wmv",  "video/x-flv",
                      "video/3gpp",      "video/mpeg",      "video/x-matroska"};
  media.paragraphMediaStyle = ParagraphMediaStyle::none;
  media.note =
      "A video upload, not a post: exactly one video (up to 12 hours / 256 GB; channels that are "
      "not phone-verified are limited to 15 minutes). Vertical or square clips of 3 minutes or "
      "less automatically become Shorts. Text and image posts go to YouTube Posts. A custom "
      "thumbnail (JPEG or PNG) can go with the video: Customize > YouTube video.";

  d.quotas = {QuotaRule{.id = "youtube.uploads_per_day",
                        .limit = 100,
                        .window = std::chrono::hours(24),
                        .note = "100 videos.insert calls/day per Google Cloud project (own bucket "
                                "since 2026-06-01; other calls share 10,000 units/day). Resets "
                                "at midnight Pacific.",
                        .tier = PlatformTier::byokApi}};

  const std::set<PlatformTier> api{PlatformTier::byokApi};
  std::vector<PostOptionChoice> categories;
  for (const auto& [value, label] : youtubeCategories()) categories.push_back({value, label});
  d.options = {
      PostOption{.id = "privacyStatus",
                 .label = "Visibility",
                 .kind = PostOptionKind::choice,
                 .choices = {{"public", "Public"},
                             {"unlisted", "Unlisted (only people with the link)"},
                             {"private", "Private"}},
                 .defaultLabel = "From the post's visibility",
                 .tiers = api,
                 .apiField = "status.privacyStatus"},
      PostOption{.id = "categoryId",
                 .label = "Category",
                 .kind = PostOptionKind::choice,
                 .choices = categories,
                 .defaultLabel = "People & Blogs (YouTube's default)",
                 .scope = PostOptionScope::postOrAccount,
                 .tiers = api,
                 .apiField = "snippet.categoryId"},
      PostOption{.id = "madeForKids",
                 .label = "Made for kids",
                 .kind = PostOptionKind::toggle,
                 .help = "YouTube asks this of every video. A video made for kids gets no "
                         "personalised ads and no comments.",
                 .defaultValue = false,
                 .scope = PostOptionScope::postOrAccount,
                 .tiers = api,
                 .apiField = "status.selfDeclaredMadeForKids"},
      PostOption{.id = "containsSyntheticMedia",
                 .label = "Altered or synthetic content",
                 .kind = PostOptionKind::toggle,
                 .help = "Realistic content made or changed with AI or other tools: YouTube "
                         "shows viewers a label.",
                 .defaultValue = false,
                 .tiers = api,
                 .apiField = "status.containsSyntheticMedia"},
      PostOption{.id = "notifySubscribers",
                 .label = "Tell my subscribers",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: the video goes up without a notification to subscribers.",
                 .defaultValue = true,
                 .scope = PostOptionScope::postOrAccount,
                 .tiers = api,
                 .apiField = "notifySubscribers"},
      PostOption{.id = "thumbnail",
                 .label = "Thumbnail",
                 .kind = PostOptionKind::text,
                 .surface = PostOptionSurface::dedicated,
                 .tiers = api,
                 .condition = "A verified channel. If YouTube refuses it, the video still goes "
                              "and TOLVARA says why.",
                 .apiField = "thumbnails.set"},
  };
  return d;
}

PlatformDescriptor youtubeStandardDescriptor(const std::string& webRoot) {
  const PlatformDescriptor full = youtubeDescriptor(webRoot);
  return full.copyWith(
      {.media = full.media.copyWith(
           {.note = std::string("A video upload, not a post: exactly one video, up to 15 minutes "
                                "on this channel (YouTube takes up to 12 hours once the channel "
                                "is verified by phone at ") +
                    kYouTubeVerifyPage +
                    "; reconnect it afterwards). Vertical or square clips of 3 minutes or less "
                    "automatically become Shorts. Text and image posts go to YouTube Posts.",
            .maxVideoSeconds = 900})});
}

SubscriptionPlans youtubePlans() {
  return SubscriptionPlans{
      .tiers = {{kYouTubeFreePlan, "Standard channel", "Videos up to 15 minutes"},
                {kYouTubeLongUploadsPlan, "Verified channel", "Videos up to 12 hours and 256 GB"}},
      .fieldLabel = "Verified YouTube channel",
      .help =
          "YouTube takes videos over 15 minutes (up to 12 hours) only from channels verified "
          "by phone. TOLVARA reads it from YouTube when you connect.",
      .readFrom = "YouTube",
      .defaultTierId = kYouTubeLongUploadsPlan};
}

}  // namespace tolvara
