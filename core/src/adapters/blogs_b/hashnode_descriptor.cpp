#include "adapters/blogs_b/hashnode_descriptor.h"

#include <string>

#include "adapters/blogs_b/hashnode_api.h"

namespace tolvara {

PlatformDescriptor hashnodeDescriptor() {
  const std::set<PlatformTier> apiTiers{PlatformTier::openApi, PlatformTier::byokApi};
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::hashnodeMarkdown;
  d.id = "hashnode";
  d.displayName = "Hashnode";
  d.iconKey = "hashnode";
  d.homepage = kHashnodeWebRoot;
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.titleRequired = true;
  text.title = true;
  text.markdown = true;
  text.hashtags = true;
  text.tagField = true;
  text.maxTags = 15;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Markdown articles with a required title and up to 15 tags. The whole request (text "
      "included) must stay under 100 KB.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 0;
  media.imageMaxBytes = 8388608;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.note =
      "Images (max 8 MB, no SVG) are uploaded to the Hashnode CDN. The first one becomes the "
      "cover, the others are embedded at the end of the article.";
  media.audioAsLink = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "hashnode.mutations_per_minute",
                        .limit = 500,
                        .window = std::chrono::seconds(60),
                        .note = "API write calls per minute (published target, not enforced; one "
                                "post uses 1 + 2 per image)",
                        .tier = PlatformTier::byokApi}};
  d.personalAccounts = true;
  d.requirements =
      "A Hashnode account with a blog. API posting only works when that blog is on the paid "
      "Hashnode Pro plan; the hand-off option works on any plan.";
  d.pricing =
      "Since May 2026 Hashnode only answers API calls for blogs on Hashnode Pro (paid per seat). "
      "Within Pro the limits are generous (500 write calls a minute).";
  d.docsPath = "docs/platforms/hashnode.md";
  d.options = {
      PostOption{.id = "subtitle",
                 .label = "Subtitle",
                 .kind = PostOptionKind::text,
                 .surface = PostOptionSurface::main,
                 .tiers = apiTiers,
                 .apiField = "subtitle"},
      PostOption{.id = "disableComments",
                 .label = "Turn off comments",
                 .kind = PostOptionKind::toggle,
                 .defaultValue = Json(false),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "disableComments"},
      PostOption{.id = "slug",
                 .label = "Address (slug)",
                 .kind = PostOptionKind::text,
                 .help = "The last part of the post's address. Empty: made from the title.",
                 .hint = "my-post-title",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers},
      PostOption{.id = "canonicalUrl",
                 .label = "Original address (canonical URL)",
                 .kind = PostOptionKind::text,
                 .help = "Where the post first appeared, so search engines credit that page.",
                 .hint = "https://",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "originalArticleURL"},
      PostOption{.id = "coverImageUrl",
                 .label = "Cover image (link)",
                 .kind = PostOptionKind::text,
                 .hint = "https://",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "coverImageOptions.coverImageURL"},
      PostOption{.id = "coverFromFirstImage",
                 .label = "First photo as the cover",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: every photo goes in the text.",
                 .defaultValue = Json(true),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers},
  };
  return d;
}

std::vector<ConnectSpec> hashnodeConnectSpecs() {
  const std::string root = kHashnodeWebRoot;
  ConnectSpec token{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "token",
                              .label = "Personal Access Token",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "From Account settings > Developer. Hashnode publishes no "
                                      "end date for it.",
                              .secret = true},
                 ConnectField{.key = "publication",
                              .label = "Blog address or publication id",
                              .kind = FieldKind::text,
                              .help = "The blog to post to. Leave empty if you have only one blog.",
                              .placeholder = kHashnodeExampleBlog},
                 ConnectField{.key = "endpoint",
                              .label = "API endpoint (advanced)",
                              .kind = FieldKind::url,
                              .help = std::string("Leave as is. The retired https://") +
                                      kHashnodeRetiredHost + " is replaced automatically.",
                              .defaultValue = kHashnodeDefaultEndpoint}},
      .usesBrowser = false,
      .intro =
          "**Needs Hashnode Pro.** Since May 2026 Hashnode only allows API access for blogs "
          "on the Pro plan (blog dashboard > Billing > Upgrade to Pro).\n\n1. Sign in at " +
          root + " and open **Account settings > Developer** (" + root +
          "/settings/developer).\n2. Press **Generate new token**, name it `TOLVARA` and copy "
          "it. Treat it like a password: it can publish, edit and delete posts on your "
          "blogs.\n3. Paste it below together with your blog address (e.g. `" +
          kHashnodeExampleBlog + "` or your custom domain).",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{.tier = PlatformTier::handoff,
                      .usesBrowser = false,
                      .intro =
                          "Free on any plan. TOLVARA copies your article (Markdown) to the "
                          "clipboard and opens Hashnode; you start a new draft on your blog, "
                          "paste it, add the title and press **Publish**.",
                      .loopbackRedirect = true,
                      .customSchemeRedirect = true};
  return {token, handoff};
}

}  // namespace tolvara
