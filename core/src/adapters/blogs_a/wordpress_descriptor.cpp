#include "adapters/blogs_a/wordpress_descriptor.h"

#include "adapters/blogs_a/blog_post_options.h"

namespace tolvara {
namespace {

std::vector<PostOption> wordPressOptions() {
  std::vector<PostOption> options{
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
                 .tiers = blog_common::blogApiTiers(),
                 .apiField = "status"},
      PostOption{.id = "categories",
                 .label = "Categories",
                 .kind = PostOptionKind::text,
                 .help = "Separated by commas. Empty: the account's categories.",
                 .hint = "News, Photos (names or IDs)",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = blog_common::blogApiTiers(),
                 .apiField = "categories"},
      blog_common::excerptOption(),
      blog_common::slugOption(),
      blog_common::featuredImageOption(),
  };
  const auto html = blog_common::htmlTextOptions();
  options.insert(options.end(), html.begin(), html.end());
  return options;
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
