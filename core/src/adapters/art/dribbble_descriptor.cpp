#include "adapters/art/dribbble_descriptor.h"

#include "auth/sign_in_redirect.h"
#include "util/url.h"

namespace tolvara {

PlatformDescriptor dribbbleDescriptor(const DribbbleHosts& hosts) {
  PlatformDescriptor d;
  d.id = "dribbble";
  d.displayName = "Dribbble";
  d.iconKey = "dribbble";
  d.homepage = hosts.web;
  d.tiers = {PlatformTier::handoff, PlatformTier::byokApi};
  d.defaultTier = PlatformTier::handoff;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.titleRequired = true;
  text.title = true;
  text.hashtags = true;
  text.tagField = true;
  text.maxTags = 12;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note = "A shot has a title, a description and up to 12 tags, each in its own field.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 1;
  media.mediaRequired = true;
  media.mixedMedia = true;
  media.imageMaxBytes = 10'485'760;
  media.videoMaxBytes = 20'971'520;
  media.imageTypes = {"image/png", "image/jpeg", "image/gif"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.note =
      "On the website: PNG, JPG or GIF images up to 10 MB and MOV or MP4 video up to 20 MB, at "
      "least 1600 pixels wide recommended. Through the API: one image of exactly 800 x 600 or "
      "400 x 300 pixels, up to 8 MB, no video.";
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "dribbble.requests_per_day",
                        .limit = 1440,
                        .window = std::chrono::seconds(86'400),
                        .note = "Dribbble allows 60 API requests a minute and 1,440 a day per "
                                "user; a shot uses one.",
                        .tier = PlatformTier::byokApi}};
  d.requirements =
      "Any Dribbble account for the hand-off. Posting through the API needs your own Dribbble app "
      "and an account that may upload shots (an approved Designer account or a team).";
  d.pricing =
      "Free. The API allows 60 requests a minute and 1,440 a day, and Dribbble reviews every "
      "shot.";
  d.docsPath = "docs/platforms/dribbble.md";
  d.categories = {PlatformCategory::art};
  return d;
}

PlatformDescriptor dribbbleApiDescriptor(const DribbbleHosts& hosts) {
  PlatformDescriptor d = dribbbleDescriptor(hosts);
  d.media.maxImages = 1;
  d.media.maxVideos = 0;
  d.media.mixedMedia = false;
  d.media.imageMaxBytes = 8'388'608;
  d.media.videoMaxBytes.reset();
  d.media.note =
      "One PNG, JPG or GIF image of exactly 800 x 600 or 400 x 300 pixels, up to 8 MB. TOLVARA "
      "fits photos to 800 x 600; GIFs must already have one of the sizes.";
  d.requirements =
      "Your own Dribbble app and an account that may upload shots (an approved Designer account "
      "or a team).";
  return d;
}

std::vector<ConnectSpec> dribbbleConnectSpecs(const DribbbleHosts& hosts) {
  const std::string loopback(kLoopbackRedirect);
  const std::string appsPage = urlHost(hosts.web) + "/account/applications";
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "displayName",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .placeholder = "My Dribbble"}},
      .usesBrowser = false,
      .intro =
          "No setup needed. TOLVARA opens Dribbble's uploader, puts your description on the "
          "clipboard and lists the title and tags to copy; you add the images and press "
          "**Publish** yourself. With the TOLVARA browser extension the uploader is filled "
          "in for you.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec api{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "clientId",
                              .label = "Client ID",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = appsPage + " > your app > \"Client ID\"."},
                 ConnectField{.key = "clientSecret",
                              .label = "Client Secret",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Same page, \"Client Secret\". TOLVARA uses it once to sign "
                                      "in and does not keep it.",
                              .secret = true},
                 ConnectField{.key = "redirectUri",
                              .label = "Redirect URI (advanced)",
                              .kind = FieldKind::url,
                              .help = "Leave empty: TOLVARA uses " + loopback +
                                      ". Only if your app's Callback URL is "
                                      "http://localhost:52771/callback, enter that here.",
                              .placeholder = loopback}},
      .usesBrowser = true,
      .intro =
          "**Create shots automatically.** Only for still images that can be 800 x 600 "
          "pixels: the API takes nothing else (no video, no larger images). You need your "
          "own (free) Dribbble app:\n\n"
          "1. Sign in to Dribbble and open <" +
          hosts.web +
          "/account/applications/new>.\n"
          "2. Fill in a name (for example \"TOLVARA for <your name>\"), a description and a "
          "website, and as **Callback URL** enter `" +
          loopback +
          "`. Register the application.\n"
          "3. Copy the **Client ID** and **Client Secret** into the fields below and click "
          "Connect. Allow access in the browser.\n\n"
          "TOLVARA asks for `public` and `upload`: read your profile and create shots. Shots "
          "from an account that is not yet an approved Designer stay visible only on your "
          "own profile.",
      .redirectNote = "Enter `" + loopback +
                      "` as the Callback URL of your Dribbble app: your browser returns there to "
                      "TOLVARA after you allow access.",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  return {handoff, api};
}

}  // namespace tolvara
