#include "adapters/blogs_b/micropub_descriptor.h"

#include <string>

namespace tolvara {

bool isMicroblogHost(const std::string& host) {
  const std::string domain = kMicroblogDomain;
  return host == domain || host.ends_with("." + domain);
}

PlatformDescriptor micropubDescriptor() {
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::micropubHtml;
  d.id = "micropub";
  d.displayName = "Micropub (IndieWeb / Micro.blog)";
  d.shortName = "Micropub";
  d.iconKey = "micropub";
  d.homepage = "https://micropub.spec.indieweb.org/";
  d.tiers = {PlatformTier::openApi};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.counting = CountingRule::graphemes;
  text.titleRequired = false;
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
      "No length limit in the Micropub spec. A post with a title becomes a full article; on "
      "Micro.blog, untitled posts longer than 300 characters are shortened in the timeline. Tags "
      "are sent as categories. Most servers (Micro.blog included) render Markdown.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 1;
  media.gifAlone = false;
  media.gifsAsVideo = false;
  media.mediaRequired = false;
  media.mixedMedia = true;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = false;
  media.note =
      "Files go to your media endpoint first (or ride along with the post when your site has "
      "none). Size limits are set by your site. Alt text is sent as mp-photo-alt, which "
      "Micro.blog understands; other servers may ignore it.";
  media.maxAudio = 0;
  media.audioAsLink = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.personalAccounts = true;
  d.requirements =
      "Your own website or Micro.blog blog with Micropub and IndieAuth turned on. No developer "
      "account or app registration is needed.";
  d.pricing =
      "The protocol is free and has no published rate limits. Micro.blog needs a paid hosted "
      "plan for a hosted blog; your own site costs whatever your hosting costs.";
  d.docsPath = "docs/platforms/micropub.md";
  d.supportsScheduling = false;
  d.linkField = false;
  d.apiFamily = "indieweb";
  d.options = {
      PostOption{.id = "postStatus",
                 .label = "Publish as",
                 .kind = PostOptionKind::choice,
                 .choices = {{.value = "published", .label = "Published"},
                             {.value = "draft", .label = "Draft"}},
                 .defaultLabel = "As the site decides (usually published)",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .apiField = "post-status"},
      PostOption{.id = "draft",
                 .label = "Draft",
                 .kind = PostOptionKind::toggle,
                 .help = "An older form of \"Publish as: Draft\", still read.",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::internal,
                 .apiField = "post-status"},
      PostOption{.id = "syndicateTo",
                 .label = "Syndicate to",
                 .kind = PostOptionKind::text,
                 .help = "Where the site copies the post, as its UIDs separated by commas. Empty: "
                         "the account's list.",
                 .hint = "https://mastodon.social/@yourname",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .apiField = "mp-syndicate-to"},
      PostOption{.id = "destination",
                 .label = "Destination",
                 .kind = PostOptionKind::text,
                 .help = "Which of the site's blogs gets the post, by its UID. Empty: the "
                         "account's.",
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::more,
                 .apiField = "mp-destination"},
      PostOption{.id = "slug",
                 .label = "Address (slug)",
                 .kind = PostOptionKind::text,
                 .hint = "my-post-title",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::more,
                 .apiField = "mp-slug"},
  };
  return d;
}

std::vector<ConnectSpec> micropubConnectSpecs() {
  const std::string domain = kMicroblogDomain;
  ConnectSpec spec{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "me",
                              .label = "Your site URL (me)",
                              .kind = FieldKind::url,
                              .required = true,
                              .help = "The home page you sign in with, e.g. `https://yourname." +
                                      domain + "` or `https://example.com`.",
                              .placeholder = "https://yourname." + domain},
                 ConnectField{
                     .key = "token",
                     .label = "App token (optional)",
                     .kind = FieldKind::password,
                     .required = false,
                     .help = "Leave empty to sign in through the browser. Micro.blog users can "
                             "paste a token from Account > App tokens instead.",
                     .secret = true},
                 ConnectField{
                     .key = "clientId",
                     .label = "Client ID (advanced, optional)",
                     .kind = FieldKind::url,
                     .required = false,
                     .help = "Leave empty. TOLVARA then uses `http://127.0.0.1:52771/` "
                             "(servers never fetch loopback client ids). Enter your own client id "
                             "URL only if you host a client metadata page that lists TOLVARA's "
                             "redirect address.",
                     .placeholder = "automatic"}},
      .usesBrowser = true,
      .intro =
          "**Micropub needs no developer account.** Enter the address of your site (for "
          "Micro.blog: `https://yourname." +
          domain +
          "` or your custom domain). TOLVARA finds your sign-in and posting endpoints, opens "
          "your site's IndieAuth sign-in page in the browser and asks for permission to "
          "**create** posts and upload **media**. Approve it and you are done.\n\n"
          "**Micro.blog shortcut:** instead of the browser, open **" +
          domain +
          " > Account > App tokens**, create a token named `TOLVARA` and paste it below.\n\n"
          "Your site must advertise `rel=\"micropub\"` and IndieAuth "
          "(`rel=\"indieauth-metadata\"` or `rel=\"authorization_endpoint\"` + "
          "`rel=\"token_endpoint\"`). WordPress needs the IndieAuth and Micropub plugins.",
      .redirectNote =
          "Nothing to register. TOLVARA identifies itself as http://127.0.0.1:52771/ and "
          "returns to http://127.0.0.1:52771/callback.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {spec};
}

}  // namespace tolvara
