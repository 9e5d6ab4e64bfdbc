#include "adapters/art/flickr_descriptor.h"

#include "auth/sign_in_redirect.h"
#include "util/url.h"

namespace tolvara {

PlatformDescriptor flickrDescriptor(const FlickrHosts& hosts) {
  PlatformDescriptor d;
  d.id = "flickr";
  d.displayName = "Flickr";
  d.iconKey = "flickr";
  d.homepage = hosts.web;
  d.tiers = {PlatformTier::handoff, PlatformTier::byokApi};
  d.defaultTier = PlatformTier::handoff;

  TextRules& text = d.text;
  text.counting = CountingRule::utf16;
  text.titleRequired = true;
  text.title = true;
  text.hashtags = true;
  text.tagField = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Each photo has a title, a description and tags in their own fields. With several files, "
      "every one gets the same title, description and tags.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 1;
  media.mediaRequired = true;
  media.mixedMedia = true;
  media.imageMaxBytes = 209'715'200;
  media.videoMaxBytes = 1'073'741'824;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/tiff", "image/bmp"};
  media.videoTypes = {"video/mp4", "video/quicktime"};
  media.note =
      "JPEG, PNG, non-animated GIF, TIFF or BMP up to 200 MB, video up to 1 GB. Every file "
      "becomes its own Flickr photo; TOLVARA takes up to 10 per post.";
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.requirements =
      "Any Flickr account for the hand-off. Posting through the API needs your own Flickr API "
      "key, which only Flickr Pro members can request and Flickr reviews.";
  d.pricing =
      "The API itself is free, but an API key needs a Flickr Pro membership. Free accounts keep "
      "at most 1,000 photos and videos.";
  d.docsPath = "docs/platforms/flickr.md";
  d.categories = {PlatformCategory::art};
  d.options = {PostOption{
      .id = "flickrContentType",
      .label = "Content type",
      .kind = PostOptionKind::choice,
      .choices = {{"photo", "Photo"}, {"screenshot", "Screenshot"}, {"art", "Art or illustration"}},
      .defaultLabel = "Art or illustration",
      .scope = PostOptionScope::postOrAccount,
      .surface = PostOptionSurface::main,
      .tiers = {PlatformTier::byokApi},
      .apiField = "content_type"}};
  return d;
}

std::vector<ConnectSpec> flickrConnectSpecs(const FlickrHosts& hosts) {
  const std::string loopback(kLoopbackRedirect);
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "displayName",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .placeholder = "My Flickr"}},
      .usesBrowser = false,
      .intro =
          "No setup needed. TOLVARA opens Flickr's uploader, puts your description on the "
          "clipboard and lists the title and tags to copy. You add your photos, set the safety "
          "level and press **Upload** yourself.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec api{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{
                     .key = "apiKey",
                     .label = "Key",
                     .kind = FieldKind::text,
                     .required = true,
                     .help = urlHost(hosts.web) + "/services/apps/by/me > your app > \"Key\"."},
                 ConnectField{.key = "apiSecret",
                              .label = "Secret",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Same page, \"Secret\". It stays on this device.",
                              .secret = true}},
      .usesBrowser = true,
      .intro =
          "**Upload photos automatically.** You need a Flickr Pro membership and your own "
          "Flickr API key (Flickr reviews each request):\n\n"
          "1. Signed in to Flickr, open <" +
          hosts.web +
          "/services/apps/create/> and apply for a **non-commercial** key. Describe the use "
          "(for example \"posting my own photos and art from my TOLVARA app\").\n"
          "2. When Flickr has issued it, copy the **Key** and **Secret** into the fields "
          "below and click Connect.\n"
          "3. Flickr asks in the browser whether TOLVARA may upload to your account. Click "
          "**OK, I'll authorize it**.\n\n"
          "TOLVARA asks for `write`: upload photos. Flickr publishes no end date for the "
          "sign-in.",
      .redirectNote = "TOLVARA tells Flickr to come back to " + loopback +
                      ". If your app's authentication flow asks for a Callback URL, enter that "
                      "address.",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  return {handoff, api};
}

}  // namespace tolvara
