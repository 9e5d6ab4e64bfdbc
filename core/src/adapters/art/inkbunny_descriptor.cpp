#include "adapters/art/inkbunny_descriptor.h"

#include "util/url.h"

namespace tolvara {

PlatformDescriptor inkbunnyDescriptor(const InkbunnyHosts& hosts) {
  PlatformDescriptor d;
  d.id = "inkbunny";
  d.displayName = "Inkbunny";
  d.iconKey = "inkbunny";
  d.homepage = hosts.web + "/";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.title = true;
  text.titleRequired = true;
  text.tagField = true;
  text.note =
      "A submission has a title, a description (BBCode) and keywords, each in its own field. "
      "Inkbunny asks for at least four keywords.";

  MediaRules& media = d.media;
  media.maxImages = 20;
  media.maxVideos = 1;
  media.mediaRequired = true;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif"};
  media.videoTypes = {"video/mp4"};
  media.note =
      "JPEG, PNG or GIF pictures (TOLVARA sends up to 20 in one submission), or an MP4 video. "
      "Inkbunny publishes no per-file limit.";

  d.requirements =
      "Any Inkbunny account with \"Enable API Access\" ticked in its account settings. TOLVARA "
      "signs in once and keeps only the session, never your password.";
  d.pricing = "Free. Inkbunny limits how many submissions an account makes per hour.";
  d.docsPath = "docs/platforms/inkbunny.md";
  d.categories = {PlatformCategory::art};
  d.options = {
      PostOption{.id = "inkbunnyType",
                 .label = "Submission type",
                 .kind = PostOptionKind::choice,
                 .choices = {{"1", "Picture/Pinup"},
                             {"2", "Sketch"},
                             {"3", "Picture Series"},
                             {"4", "Comic"},
                             {"5", "Portfolio"},
                             {"13", "Character Sheet"},
                             {"14", "Photography"}},
                 .defaultLabel = "As Inkbunny sets it",
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = {PlatformTier::openApi},
                 .apiField = "type (api_editsubmission.php)"},
      PostOption{.id = "inkbunnyScraps",
                 .label = "Put in Scraps",
                 .kind = PostOptionKind::toggle,
                 .help = "The submission goes in your Scraps gallery instead of the main one.",
                 .defaultValue = Json(false),
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .tiers = {PlatformTier::openApi},
                 .apiField = "scraps"}};
  return d;
}

std::vector<ConnectSpec> inkbunnyConnectSpecs(const InkbunnyHosts& hosts) {
  const std::string host = urlHost(hosts.web);
  ConnectSpec api{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "username",
                              .label = "Username",
                              .kind = FieldKind::text,
                              .required = true,
                              .placeholder = "your Inkbunny username"},
                 ConnectField{.key = "password",
                              .label = "Password",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Used once to sign in and never stored.",
                              .secret = true}},
      .usesBrowser = false,
      .intro =
          "**No developer account needed.** Inkbunny's API works with your own username and "
          "password, once you allow it:\n\n"
          "1. On " +
          host +
          " open your **Account Settings** and tick **Enable API Access**. Save. If you set "
          "an Allowed IP Range there, this device must be inside it.\n"
          "2. Enter your username and password below and click Connect.\n\n"
          "TOLVARA signs in once, keeps only the session it gets back (in this device's "
          "secure storage) and forgets the password."};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "displayName",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .placeholder = "My Inkbunny"}},
      .usesBrowser = false,
      .intro = "No setup needed. TOLVARA opens " + host +
               ", puts your description on the clipboard and lists the title and keywords to "
               "copy. You upload the files, set the ratings and submit yourself."};
  return {api, handoff};
}

}  // namespace tolvara
