#include "adapters/blogs_a/wordpress_descriptor.h"

namespace tolvara {
namespace {

const std::set<PlatformTier> kApiTiers{PlatformTier::openApi, PlatformTier::byokApi};

std::vector<PostOption> wordPressOptions() {
  return {
      PostOption{.id = "status",
                 .label = "Publish as",
                 .kind = PostOptionKind::choice,
                 .choices = {{"publish", "Published"},
                             {"draft", "Draft"},
                             {"pending", "Pending review"},
                             {"private", "Private"}},
                 .defaultLabel = "As the account is set (scheduled when the post is)",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = kApiTiers,
                 .apiField = "status"},
      PostOption{.id = "categories",
                 .label = "Categories",
                 .kind = PostOptionKind::text,
                 .help = "Separated by commas. Empty: the account's categories.",
                 .hint = "News, Photos (names or IDs)",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = kApiTiers,
                 .apiField = "categories"},
      PostOption{.id = "excerpt",
                 .label = "Excerpt",
                 .kind = PostOptionKind::text,
                 .help = "A short summary for lists and previews.",
                 .surface = PostOptionSurface::more,
                 .tiers = kApiTiers},
      PostOption{.id = "slug",
                 .label = "Address (slug)",
                 .kind = PostOptionKind::text,
                 .help = "The last part of the post's address. Empty: made from the title.",
                 .hint = "my-post-title",
                 .surface = PostOptionSurface::more,
                 .tiers = kApiTiers},
      PostOption{.id = "featuredImage",
                 .label = "First photo as the featured image",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: every photo goes in the text.",
                 .defaultValue = Json(true),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = kApiTiers},
      PostOption{.id = "html",
                 .label = "The text is HTML",
                 .kind = PostOptionKind::toggle,
                 .help = "On: the text goes in as written. Off: TOLVARA turns paragraphs and "
                         "links into HTML.",
                 .defaultValue = Json(false),
                 .surface = PostOptionSurface::more,
                 .tiers = kApiTiers},
      PostOption{.id = "format",
                 .label = "Text format",
                 .kind = PostOptionKind::text,
                 .help = "An older form of \"The text is HTML\" (\"html\"), still read.",
                 .surface = PostOptionSurface::internal,
                 .tiers = kApiTiers},
  };
}

}  // namespace

PlatformDescriptor wordPressDescriptor() {
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::gutenberg;
  d.id = "wordpress";
  d.displayName = "WordPress";
  d.iconKey = "wordpress";
  d.homepage = "https://wordpress.org";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.docsPath = "docs/platforms/wordpress.md";
  d.supportsScheduling = true;
  d.apiFamily = "wordpress";

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.titleRequired = true;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = false;
  text.html = true;
  text.hashtags = true;
  text.tagField = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "No length limit. Text is converted to HTML paragraphs (blank line = new paragraph, URLs "
      "become links); set the \"html\" option to send your own HTML. Tags go into the WordPress "
      "tags field and are created when missing.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 5;
  media.maxAudio = 5;
  media.mixedMedia = true;
  media.altText = true;
  media.playsOriginalAudio = true;
  media.audioWithMedia = true;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  media.videoTypes = {"video/mp4", "video/quicktime", "video/webm"};
  media.audioTypes = {"audio/mpeg", "audio/mp4", "audio/wav", "audio/ogg", "audio/flac"};
  media.paragraphMediaStyle = ParagraphMediaStyle::none;
  media.note =
      "WordPress itself has no per-post limit (the counts here are TOLVARA's). The maximum file "
      "size is your host's PHP upload_max_filesize. The first image becomes the featured image; "
      "other files are placed in the post. Sound files go to the media library unchanged and "
      "play in an audio block.";

  d.personalAccounts = true;
  d.linkField = false;
  d.requirements =
      "A self-hosted WordPress 5.6 or newer site served over https, and a user with at least the "
      "Author role (Contributors can only submit drafts for review). No developer account or app "
      "review is needed.";
  d.pricing =
      "Free. WordPress has no API quota of its own; your web host may limit uploads or requests.";
  d.options = wordPressOptions();
  return d;
}

}  // namespace tolvara
