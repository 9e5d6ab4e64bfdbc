#include "adapters/blogs_a/ghost_descriptor.h"

namespace tolvara {
namespace {

const std::set<PlatformTier> kGhostApiTiers{PlatformTier::openApi, PlatformTier::byokApi};

std::vector<PostOption> ghostOptions() {
  return {
      PostOption{.id = "status",
                 .label = "Publish as",
                 .kind = PostOptionKind::choice,
                 .choices = {{"published", "Published"}, {"draft", "Draft"}},
                 .defaultLabel = "As the account is set (scheduled when the post is)",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = kGhostApiTiers,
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
                 .tiers = kGhostApiTiers,
                 .apiField = "visibility"},
      PostOption{.id = "excerpt",
                 .label = "Excerpt",
                 .kind = PostOptionKind::text,
                 .help = "A short summary for lists and previews.",
                 .surface = PostOptionSurface::more,
                 .tiers = kGhostApiTiers},
      PostOption{.id = "slug",
                 .label = "Address (slug)",
                 .kind = PostOptionKind::text,
                 .help = "The last part of the post's address. Empty: made from the title.",
                 .hint = "my-post-title",
                 .surface = PostOptionSurface::more,
                 .tiers = kGhostApiTiers},
      PostOption{.id = "canonicalUrl",
                 .label = "Original address (canonical URL)",
                 .kind = PostOptionKind::text,
                 .help = "Where the post first appeared, so search engines credit that page.",
                 .hint = "https://",
                 .surface = PostOptionSurface::more,
                 .tiers = kGhostApiTiers},
      PostOption{.id = "featuredImage",
                 .label = "First photo as the featured image",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: every photo goes in the text.",
                 .defaultValue = Json(true),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = kGhostApiTiers},
      PostOption{.id = "ghostHtmlCard",
                 .label = "Whole post as one HTML card",
                 .kind = PostOptionKind::toggle,
                 .help = "Ghost's editor keeps the post exactly as sent, as a single HTML card.",
                 .defaultValue = Json(false),
                 .surface = PostOptionSurface::more,
                 .tiers = kGhostApiTiers},
      PostOption{.id = "html",
                 .label = "The text is HTML",
                 .kind = PostOptionKind::toggle,
                 .help = "On: the text goes in as written. Off: TOLVARA turns paragraphs and "
                         "links into HTML.",
                 .defaultValue = Json(false),
                 .surface = PostOptionSurface::more,
                 .tiers = kGhostApiTiers},
      PostOption{.id = "format",
                 .label = "Text format",
                 .kind = PostOptionKind::text,
                 .help = "An older form of \"The text is HTML\" (\"html\"), still read.",
                 .surface = PostOptionSurface::internal,
                 .tiers = kGhostApiTiers},
  };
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
