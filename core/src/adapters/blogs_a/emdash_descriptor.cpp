#include "adapters/blogs_a/emdash_descriptor.h"

#include <string>

#include "adapters/blogs_a/blog_post_options.h"

namespace tolvara {

PlatformDescriptor emDashDescriptor() {
  const auto& apiTiers = blog_common::blogApiTiers();
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::portableText;
  d.id = "emdash";
  d.displayName = "EmDash";
  d.iconKey = "emdash";
  d.homepage = "https://emdashcms.com";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.titleRequired = true;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = true;
  text.html = false;
  text.hashtags = true;
  text.tagField = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "No length limit. Markdown becomes EmDash's own rich text (Portable Text): headings, bold, "
      "italic, links, lists, quotes and code. HTML is shown as text, never run. Tags go into the "
      "Tags taxonomy; new ones are made.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 4;
  media.mixedMedia = true;
  media.imageMaxBytes = 52'428'800;
  media.videoMaxBytes = 52'428'800;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  media.videoTypes = {"video/mp4", "video/webm", "video/quicktime"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = false;
  media.note =
      "Photos (JPEG, PNG, GIF, WEBP) and videos (MP4, WebM, MOV) go to the EmDash media library, "
      "50 MB each by default. The first photo is the featured image and the others are placed in "
      "the post; EmDash sets no per-post limit, 20 photos and 4 videos are TOLVARA's. No sound "
      "files.";
  media.maxAudio = 0;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.personalAccounts = true;
  d.requirements =
      "An EmDash site (1.5 or newer) and an Administrator account on it, which is what can make "
      "API tokens. Other roles can use Hand-off.";
  d.pricing =
      "Free: EmDash is open source and the API is part of your own site. EmDash does not publish "
      "an API quota.";
  d.docsPath = "docs/platforms/emdash.md";
  d.supportsScheduling = false;
  d.linkField = false;
  d.options = {
      PostOption{.id = "status",
                 .label = "Publish as",
                 .kind = PostOptionKind::choice,
                 .choices = {{"published", "Published"}, {"draft", "Draft"}},
                 .defaultLabel = "As the account is set",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = apiTiers,
                 .apiField = "status"},
      blog_common::excerptOption(),
      blog_common::slugOption(),
      blog_common::featuredImageOption(),
  };
  return d;
}

}  // namespace tolvara
