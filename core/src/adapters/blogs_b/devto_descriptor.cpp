#include "adapters/blogs_b/devto_descriptor.h"

#include <string>

namespace tolvara {

PlatformDescriptor devtoDescriptor() {
  const std::set<PlatformTier> apiTiers{PlatformTier::openApi, PlatformTier::byokApi};
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::devtoMarkdown;
  d.id = "devto";
  d.displayName = "DEV Community";
  d.shortName = "DEV";
  d.iconKey = "devto";
  d.homepage = kDevtoDefaultBase;
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.maxLength = 819200;
  text.counting = CountingRule::utf8Bytes;
  text.maxTitleLength = 128;
  text.titleRequired = true;
  text.title = true;
  text.threads = false;
  text.contentWarnings = false;
  text.markdown = true;
  text.html = false;
  text.hashtags = true;
  text.tagField = true;
  text.maxTags = 4;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Articles are Markdown with a required title (max 128 characters). At most 4 tags, letters "
      "and digits only, 30 characters each. Body up to 800 KB.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 0;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.altText = true;
  media.needsPublicUrl = true;
  media.mediaPerPart = false;
  media.note =
      "The DEV API cannot upload images. TOLVARA puts them on your media host: the first image "
      "becomes the cover, the others are embedded at the end of the article. Use a host that "
      "keeps files permanently.";
  media.maxAudio = 0;
  media.audioAsLink = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "devto.articles_per_30s",
                        .limit = 10,
                        .window = std::chrono::seconds(30),
                        .note = "new articles per 30 seconds (DEV rate limit; HTTP 429 beyond it)",
                        .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any DEV (or other Forem) account. You create a personal API key in your settings; no "
      "developer registration or review.";
  d.pricing =
      "Free. DEV allows about 10 new articles per 30 seconds (brand-new accounts only about one "
      "per 5 minutes) and one write request per second.";
  d.docsPath = "docs/platforms/devto.md";
  d.supportsScheduling = false;
  d.linkField = false;
  d.apiFamily = "forem";
  d.options = {
      PostOption{.id = "draft",
                 .label = "Save as a draft",
                 .kind = PostOptionKind::toggle,
                 .defaultValue = Json(false),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .tiers = apiTiers,
                 .apiField = "published"},
      PostOption{.id = "series",
                 .label = "Series",
                 .kind = PostOptionKind::text,
                 .help = "Articles with the same series name are linked together.",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "series"},
      PostOption{.id = "description",
                 .label = "Description",
                 .kind = PostOptionKind::text,
                 .help = "The summary under the title in feeds and search.",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "description"},
      PostOption{.id = "canonicalUrl",
                 .label = "Original address (canonical URL)",
                 .kind = PostOptionKind::text,
                 .help = "Where the post first appeared, so search engines credit that page.",
                 .hint = "https://",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers},
      PostOption{.id = "mainImage",
                 .label = "Cover image (link)",
                 .kind = PostOptionKind::text,
                 .hint = "https://",
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "main_image"},
      PostOption{.id = "coverFromFirstImage",
                 .label = "First photo as the cover",
                 .kind = PostOptionKind::toggle,
                 .help = "Off: every photo goes in the text.",
                 .defaultValue = Json(true),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers},
      PostOption{.id = "organizationId",
                 .label = "Organization ID",
                 .kind = PostOptionKind::number,
                 .help = "Posts the article under an organization you belong to.",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .tiers = apiTiers,
                 .apiField = "organization_id"},
  };
  return d;
}

namespace {

ConnectField devtoInstanceField() {
  return ConnectField{.key = "instance",
                      .label = "Forem community (optional)",
                      .kind = FieldKind::url,
                      .required = false,
                      .help = std::string("Leave as ") + kDevtoDefaultBase +
                              " unless you post to another Forem community.",
                      .defaultValue = kDevtoDefaultBase};
}

}  // namespace

std::vector<ConnectSpec> devtoConnectSpecs() {
  const std::string root = kDevtoDefaultBase;
  ConnectSpec key{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "apiKey",
                              .label = "API key",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "From Settings > Extensions > DEV Community API Keys. It "
                                      "never expires; revoke it there.",
                              .secret = true},
                 devtoInstanceField()},
      .usesBrowser = false,
      .intro = "**DEV needs no developer account.**\n\n1. Sign in at " + root +
               " and open **Settings > Extensions** (" + root +
               "/settings/extensions).\n2. Under **DEV Community API Keys**, type `TOLVARA` as "
               "the description and press **Generate API Key**.\n3. Copy the key and paste it "
               "below.\n\nImages need a media host (Settings > Media host), because the DEV API "
               "cannot upload files.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{.tier = PlatformTier::handoff,
                      .fields = {devtoInstanceField()},
                      .usesBrowser = false,
                      .intro = std::string("TOLVARA opens the DEV editor (") + kDevtoHost +
                               "/new) with your title, tags and text filled in; you check it and "
                               "press **Publish**. You must be signed in to DEV in the browser. "
                               "Images must be added in the editor.",
                      .loopbackRedirect = true,
                      .customSchemeRedirect = true};
  return {key, handoff};
}

}  // namespace tolvara
