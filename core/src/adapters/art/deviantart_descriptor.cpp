#include "adapters/art/deviantart_descriptor.h"

#include "auth/sign_in_redirect.h"
#include "util/url.h"

namespace tolvara {
namespace {

PlatformDescriptor deviantArtBase(const DeviantArtHosts& hosts) {
  PlatformDescriptor d;
  d.id = "deviantart";
  d.displayName = "DeviantArt";
  d.shortName = "Deviant";
  d.iconKey = "deviantart";
  d.homepage = hosts.web;
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.maxTitleLength = 50;
  text.titleRequired = true;
  text.title = true;
  text.hashtags = true;
  text.tagField = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "The title (up to 50 characters), the description and the tags each go in their own "
      "field. Tags take letters, digits and underscores only.";

  MediaRules& media = d.media;
  media.maxImages = 1;
  media.maxVideos = 0;
  media.mediaRequired = true;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.note =
      "One image per deviation through the API. By hand-off, up to 10 images in one deviation "
      "(100 with Core). DeviantArt publishes no file size limit.";
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.requirements =
      "Any DeviantArt account with a verified email address, plus your own free DeviantArt app "
      "(registered in a minute, no review).";
  d.pricing =
      "Free. DeviantArt has no fixed quota; it slows down apps that send too many requests.";
  d.docsPath = "docs/platforms/deviantart.md";
  d.categories = {PlatformCategory::art};
  return d;
}

}  // namespace

PlatformDescriptor deviantArtDescriptor(const DeviantArtHosts& hosts) {
  return deviantArtBase(hosts);
}

PlatformDescriptor deviantArtHandoffDescriptor(const DeviantArtHosts& hosts) {
  PlatformDescriptor d = deviantArtBase(hosts);
  d.media.maxImages = 10;
  d.media.note =
      "Up to 10 images in one deviation (100 with Core). DeviantArt publishes no file size limit.";
  d.requirements =
      "Any DeviantArt account. TOLVARA never signs in; you submit on " + urlHost(hosts.web) + ".";
  d.pricing = "Free.";
  return d;
}

std::vector<ConnectSpec> deviantArtConnectSpecs(const DeviantArtHosts& hosts) {
  const std::string host = urlHost(hosts.web);
  const std::string loopback(kLoopbackRedirect);
  const std::string appsPage = host + "/studio/apps";
  ConnectSpec api{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "clientId",
                              .label = "Client ID",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = appsPage + " > your app > \"client_id\".",
                              .placeholder = "12345"},
                 ConnectField{.key = "clientSecret",
                              .label = "Client secret (only for a Confidential app)",
                              .kind = FieldKind::password,
                              .help = "Leave empty when your app's client type is **Public**. A "
                                      "Confidential app shows its \"client_secret\" on the same "
                                      "page. It stays on this device.",
                              .secret = true},
                 ConnectField{.key = "redirectUri",
                              .label = "Redirect URI (advanced)",
                              .kind = FieldKind::url,
                              .help = "Leave empty: TOLVARA uses " + loopback +
                                      ". Only if you whitelisted "
                                      "http://localhost:52771/callback instead, enter that here.",
                              .placeholder = loopback}},
      .usesBrowser = true,
      .intro =
          "**Publish deviations automatically.** You need your own (free) DeviantArt app:\n\n"
          "1. Sign in to DeviantArt in your browser and open <" +
          hosts.web +
          "/developers/register>.\n"
          "2. Give the app a name (for example \"TOLVARA for <your name>\") and choose the "
          "client type **Public**.\n"
          "3. Under \"OAuth2 Redirect URI Whitelist\" enter `" +
          loopback +
          "`. Save.\n"
          "4. Copy the app's **client_id** into the field below and click Connect. Allow "
          "access in the browser.\n\n"
          "TOLVARA asks for `basic` and `user` to read your username, `stash` to put a file "
          "in your Sta.sh, and `publish` to publish it.",
      .redirectNote = "Add `" + loopback +
                      "` to \"OAuth2 Redirect URI Whitelist\" in your DeviantArt app: your browser "
                      "returns there to TOLVARA after you allow access.",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "displayName",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .placeholder = "My DeviantArt"}},
      .usesBrowser = false,
      .intro =
          "No setup needed. TOLVARA opens DeviantArt's submit page, puts your description on "
          "the clipboard and lists the title and tags to copy. You add your images, set the "
          "rating and press **Submit** yourself.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {api, handoff};
}

}  // namespace tolvara
