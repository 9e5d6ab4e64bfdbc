#include "adapters/blogs_a/ghost_descriptor.h"

#include "adapters/blogs_a/blog_post_options.h"

namespace tolvara {
namespace {

std::vector<PostOption> ghostOptions() {
  std::vector<PostOption> options{
      PostOption{.id = "status",
                 .label = "Publish as",
                 .kind = PostOptionKind::choice,
                 .choices = {{"published", "Published"}, {"draft", "Draft"}},
                 .defaultLabel = "As the account is set (scheduled when the post is)",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = blog_common::blogApiTiers(),
                 .apiField = "status"},
      PostOption{.id = "ghostVisibility",
                 .label = "Who can read it",
                 .kind = PostOptionKind::choice,
                 .choices = {{"public", "Everyone"},
                             {"members", "Members"},
                             {"paid", "Paid members"},
                             {"tiers", "Specific tiers (chosen in Ghost)"}},
                 .defaultLabel = "From the post's visibility",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = blog_common::blogApiTiers(),
                 .apiField = "visibility"},
      blog_common::excerptOption(),
      blog_common::slugOption(),
      PostOption{.id = "canonicalUrl",
                 .label = "Original address (canonical URL)",
                 .kind = PostOptionKind::text,
                 .help = "Where the post first appeared, so search engines credit that page.",
                 .hint = "https://",
                 .surface = PostOptionSurface::more,
                 .tiers = blog_common::blogApiTiers()},
      blog_common::featuredImageOption(),
      PostOption{.id = "ghostHtmlCard",
                 .label = "Whole post as one HTML card",
                 .kind = PostOptionKind::toggle,
                 .help = "Ghost's editor keeps the post exactly as sent, as a single HTML card.",
                 .defaultValue = Json(false),
                 .surface = PostOptionSurface::more,
                 .tiers = blog_common::blogApiTiers()},
  };
  const auto html = blog_common::htmlTextOptions();
  options.insert(options.end(), html.begin(), html.end());
  return options;
}

}  // namespace

PlatformDescriptor ghostDescriptor() {
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::ghostHtml;
  d.id = "ghost";
  d.displayName = "Ghost";
  d.iconKey = "ghost";
  d.homepage = "https://ghost.org";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.docsPath = "docs/platforms/ghost.md";
  d.supportsScheduling = true;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.maxTitleLength = 255;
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
      "No length limit. Text is converted to HTML (blank line = new paragraph, URLs become "
      "links) and Ghost turns it into editor cards. Tags go into the Ghost tags field; unknown "
      "tags are created automatically.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 0;
  media.maxAudio = 5;
  media.gifAlone = false;
  media.gifsAsVideo = false;
  media.mediaRequired = false;
  media.mixedMedia = false;
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = false;
  media.playsOriginalAudio = true;
  media.audioWithMedia = true;
  media.audioAsVideo = false;
  media.audioAsLink = false;
  media.audioVideoOption = false;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp", "image/svg+xml"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.audioTypes = {"audio/mpeg", "audio/wav", "audio/ogg", "audio/mp4"};
  media.paragraphMediaStyle = ParagraphMediaStyle::none;
  media.note =
      "Images (JPEG, PNG, GIF, WEBP, SVG) and sound files (MP3, WAV, Ogg, M4A); no video. Ghost "
      "sets no per-post limit; 20 is TOLVARA's. The first image becomes the feature image, the "
      "others are placed in the post, and sound files play in an HTML card. File size limits "
      "depend on your Ghost setup.";

  d.personalAccounts = true;
  d.linkField = false;
  d.requirements =
      "A Ghost site where you are Owner or Administrator (to create a custom integration). "
      "Self-hosted Ghost works on any setup; on Ghost(Pro) custom integrations are included in "
      "the Publisher, Business and Custom plans, not in Starter.";
  d.pricing =
      "Free on self-hosted Ghost. On Ghost(Pro) the Admin API needs the Publisher plan or higher "
      "(not Starter). Ghost does not publish an API quota.";
  d.options = ghostOptions();
  return d;
}

}  // namespace tolvara
