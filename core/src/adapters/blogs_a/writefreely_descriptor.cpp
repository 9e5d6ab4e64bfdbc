#include "adapters/blogs_a/writefreely_descriptor.h"

#include <string>

namespace tolvara {

PlatformDescriptor writeFreelyDescriptor() {
  const std::string hosted = kWriteFreelyHostedName;
  const std::set<PlatformTier> apiTiers{PlatformTier::openApi, PlatformTier::byokApi};
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::writeFreelyMarkdown;
  d.id = "writefreely";
  d.displayName = hosted + " / WriteFreely";
  d.shortName = hosted;
  d.iconKey = "writefreely";
  d.homepage = kWriteFreelyHostedAddress;
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.docsPath = "docs/platforms/writefreely.md";
  d.supportsScheduling = false;
  d.apiFamily = "writefreely";

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.titleRequired = false;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = true;
  text.html = false;
  text.hashtags = true;
  text.tagField = false;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "No length limit. The body is Markdown; #hashtags in the text become the post's tags. The "
      "title is optional.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 0;
  media.maxAudio = 0;
  media.altText = true;
  media.needsPublicUrl = true;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.audioAsLink = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;
  media.note = std::string(
                   "WriteFreely has no upload API, so images are placed at a public URL "
                   "first (") +
               kWriteFreelyImageServiceName + " for " + hosted +
               " accounts that enable it, otherwise TOLVARA's media host) and embedded as "
               "Markdown. 20 per post is TOLVARA's limit.";

  d.personalAccounts = true;
  d.linkField = false;
  d.requirements = "A " + hosted + " account or an account on any WriteFreely server; " + hosted +
                   " also allows anonymous posts. No developer account or app review is needed.";
  d.pricing = "Free. Free " + hosted +
              " accounts have a daily limit on new posts that grows with account age, and fast "
              "bursts are refused for a while; paid " +
              hosted + " plans are exempt. Self-hosted WriteFreely sets its own rules.";
  d.options = {
      PostOption{.id = "font",
                 .label = "Font",
                 .kind = PostOptionKind::choice,
                 .choices = {{"norm", "Serif"},
                             {"sans", "Sans-serif"},
                             {"mono", "Monospace"},
                             {"wrap", "Monospace, wrapped"},
                             {"code", "Code"}},
                 .defaultLabel = "The blog's font",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = apiTiers,
                 .apiField = "font"},
      PostOption{.id = "rtl",
                 .label = "Right-to-left text",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: right to left only when the post's language is written that way.",
                 .defaultValue = Json(false),
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "rtl"},
      PostOption{.id = "slug",
                 .label = "Address (slug)",
                 .kind = PostOptionKind::text,
                 .help = "The last part of the post's address. Empty: made from the title.",
                 .hint = "my-post-title",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers},
  };
  return d;
}

}  // namespace tolvara
