#include "adapters/tumblr/tumblr_descriptor.h"

namespace tolvara {

PlatformDescriptor tumblrDescriptor(const TumblrHosts& hosts) {
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::tumblrNpf;
  d.id = "tumblr";
  d.displayName = "Tumblr";
  d.iconKey = "tumblr";
  d.homepage = "https://www.tumblr.com";
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;
  d.personalAccounts = true;
  d.requirements =
      "Any normal Tumblr account works. For automatic posting you register your own free Tumblr "
      "app at " +
      hosts.appRegistration + ", which takes a minute and needs no review.";
  d.pricing =
      "Free. Tumblr allows 250 posts a day per user, and your own app gets 1,000 API calls an "
      "hour and 5,000 a day, far more than TOLVARA needs.";
  d.docsPath = "docs/platforms/tumblr.md";
  d.supportsScheduling = true;
  d.linkField = true;

  TextRules& text = d.text;
  text.maxLength = 524'288;
  text.counting = CountingRule::utf16;
  text.maxTitleLength = 4096;
  text.titleRequired = false;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = false;
  text.html = false;
  text.hashtags = true;
  text.tagField = true;
  text.maxTags = 30;
  text.countFullMentions = true;
  text.linkInText = false;
  const std::string webDomain = "tumblr.com";
  text.note =
      "A post can hold up to 524,288 characters; TOLVARA turns every line into its own Tumblr "
      "text block (max 4,096 characters each, longer lines are split). Tumblr counts Unicode "
      "code points; TOLVARA counts UTF-16 units, which is never less. The title becomes a big "
      "heading. Tags go into Tumblr's tag field (commas are not allowed inside a tag); the link "
      "becomes a link card and the post's source. No threads and no content warnings (Tumblr "
      "community labels must be set on " +
      webDomain + ").";

  MediaRules& media = d.media;
  media.maxImages = 30;
  media.maxVideos = 1;
  media.mixedMedia = true;
  media.imageMaxBytes = 20'971'520;
  media.videoMaxBytes = 500'000'000;
  media.maxVideoSeconds = 600;
  media.imageTypes = {"image/jpeg", "image/png", "image/webp", "image/gif"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.altText = true;
  media.note =
      "Up to 30 images (JPEG, PNG, WEBP up to 20 MB, RGB only; GIF up to 10 MB) and one uploaded "
      "MP4/MOV video (up to 500 MB and 10 minutes) per post. Per user per day: 250 images, 20 "
      "videos, 60 minutes of video. Only one video can be processing at a time.";
  media.maxAudio = 0;
  media.audioAsLink = true;
  media.audioVideoOption = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::sections;

  d.quotas = {QuotaRule{.id = "tumblr.posts_per_day",
                        .limit = 250,
                        .window = std::chrono::hours(24),
                        .note = "New published posts (including reblogs) per Tumblr user per "
                                "calendar day, across all apps"}};

  const std::set<PlatformTier> api{PlatformTier::byokApi};
  d.options = {
      PostOption{.id = "tumblrPostType",
                 .label = "Post type",
                 .kind = PostOptionKind::choice,
                 .help = "Quote: the text is the quote. Chat: one line per speaker, like \"Alex: "
                         "hi\". Audio: the post's link is the track.",
                 .choices = {{"quote", "Quote"},
                             {"chat", "Chat"},
                             {"audio", "Audio (a SoundCloud, Spotify or Bandcamp link)"}},
                 .defaultLabel = "Automatic (text, photo, video or link)",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = api,
                 .apiField = "content blocks (NPF)"},
      PostOption{.id = "tumblrQuoteSource",
                 .label = "Quote source",
                 .kind = PostOptionKind::text,
                 .hint = "Who said it (for quote posts; otherwise the title is used)",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = api},
      PostOption{.id = "state",
                 .label = "Publish as",
                 .kind = PostOptionKind::choice,
                 .choices = {{"published", "Published"},
                             {"queue", "Queued"},
                             {"draft", "Draft"},
                             {"private", "Private"}},
                 .defaultLabel = "From the post's visibility",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = api,
                 .apiField = "state"},
      PostOption{.id = "tumblrSourceUrl",
                 .label = "Source URL",
                 .kind = PostOptionKind::text,
                 .help = "The \"source\" link under the post. Empty: the post's link.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .apiField = "source_url"},
      PostOption{.id = "linkTitle",
                 .label = "Link title",
                 .kind = PostOptionKind::text,
                 .help = "The title of the post's link card. Empty: the page's own (a sound "
                         "file's: its artist and title).",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .apiField = "link block title"},
      PostOption{.id = "linkDescription",
                 .label = "Link description",
                 .kind = PostOptionKind::text,
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .tiers = api,
                 .apiField = "link block description"}};
  return d;
}

}  // namespace tolvara
