#include "adapters/tiktok/tiktok_descriptor.h"

namespace tolvara {

PlatformDescriptor tiktokDescriptor(const std::string& webRoot) {
  PlatformDescriptor d;
  d.id = "tiktok";
  d.displayName = "TikTok";
  d.iconKey = "tiktok";
  d.homepage = webRoot;
  d.tiers = {PlatformTier::handoff, PlatformTier::byokApi};
  d.defaultTier = PlatformTier::handoff;
  d.text.maxLength = 2200;
  d.text.counting = CountingRule::utf16;
  d.text.maxTitleLength = 90;
  d.text.title = true;
  d.text.hashtags = true;
  d.text.note =
      "The caption is the video \"title\" (max 2200 UTF-16 code units; #hashtags and @mentions "
      "inline). Photo posts use the text as the description (max 4000) and the post title as the "
      "photo title (max 90). Links in captions are not clickable.";
  MediaRules& m = d.media;
  m.maxImages = 35;
  m.maxVideos = 1;
  m.mediaRequired = true;
  m.mixedMedia = false;
  m.imageMaxBytes = 20'971'520;
  m.videoMaxBytes = 4'294'967'296;
  m.maxVideoSeconds = 600;
  m.imageTypes = {"image/jpeg", "image/webp"};
  m.videoTypes = {"video/mp4", "video/quicktime", "video/webm"};
  m.note =
      "One video (MP4/MOV/WebM, 360-4096 px per side, 23-60 fps, up to 10 min and 4 GB) or 1-35 "
      "photos (JPEG/WebP, max 1080p, 20 MB each). Via the API, photos can only be pulled by "
      "TikTok from an HTTPS URL on a domain you verified in your TikTok developer app.";
  m.audioAsVideo = true;
  m.paragraphMediaStyle = ParagraphMediaStyle::none;
  d.quotas = {
      QuotaRule{.id = "tiktok.posts_per_day",
                .limit = 15,
                .window = std::chrono::hours(24),
                .note = "TikTok caps API posts per creator per day (shared by every app; the "
                        "exact number varies by account, ~15 is typical).",
                .tier = PlatformTier::byokApi},
      QuotaRule{.id = "tiktok.init_per_minute",
                .limit = 6,
                .window = std::chrono::seconds(60),
                .note = "Each access token may start at most 6 uploads per minute.",
                .tier = PlatformTier::byokApi}};
  d.personalAccounts = true;
  d.requirements =
      "Hand-off works with any TikTok account: TOLVARA opens TikTok with your video and copies "
      "the caption. \"Your own API keys\" needs your own TikTok developer app, and UNTIL TIKTOK "
      "AUDITS THAT APP EVERY POST IS PRIVATE (\"Only me\") and your TikTok account itself must be "
      "set to private.";
  d.pricing =
      "Free: TikTok sells no API plan. But an unaudited app (which is what you get) can only post "
      "PRIVATE videos that nobody else sees, and TikTok allows roughly 15 API posts per account "
      "per day.";
  d.docsPath = "docs/platforms/tiktok.md";
  const std::set<PlatformTier> api{PlatformTier::byokApi};
  const auto toggle = [&](const char* id, const char* label, PostOptionScope scope,
                          PostOptionSurface surface, std::optional<std::string> help,
                          std::optional<std::string> condition, const char* field) {
    return PostOption{.id = id,
                      .label = label,
                      .kind = PostOptionKind::toggle,
                      .help = std::move(help),
                      .defaultValue = false,
                      .scope = scope,
                      .surface = surface,
                      .tiers = api,
                      .condition = std::move(condition),
                      .apiField = field};
  };
  using S = PostOptionScope;
  using F = PostOptionSurface;
  d.options = {
      PostOption{.id = "privacyLevel",
                 .label = "Who can watch",
                 .kind = PostOptionKind::choice,
                 .choices = {{"PUBLIC_TO_EVERYONE", "Everyone"},
                             {"MUTUAL_FOLLOW_FRIENDS", "Friends"},
                             {"FOLLOWER_OF_CREATOR", "Followers"},
                             {"SELF_ONLY", "Only me"}},
                 .defaultLabel = "Only me",
                 .tiers = api,
                 .condition = "Apps TikTok has not audited can only post for Only me.",
                 .apiField = "post_info.privacy_level"},
      toggle("allowComments", "Allow comments", S::postOrAccount, F::main, std::nullopt,
             std::nullopt, "post_info.disable_comment"),
      toggle("allowDuet", "Allow Duet", S::postOrAccount, F::main, std::nullopt, "Videos only.",
             "post_info.disable_duet"),
      toggle("allowStitch", "Allow Stitch", S::postOrAccount, F::main, std::nullopt, "Videos only.",
             "post_info.disable_stitch"),
      toggle("isAigc", "Made with AI", S::post, F::main,
             "TikTok labels the post as AI-generated content.", std::nullopt, "post_info.is_aigc"),
      PostOption{.id = "postMode",
                 .label = "Send as",
                 .kind = PostOptionKind::choice,
                 .help = "A draft waits in TikTok for you to finish it there. A video draft "
                         "carries no caption.",
                 .choices = {{"draft", "A draft in my TikTok inbox"}},
                 .defaultLabel = "A post",
                 .surface = F::more,
                 .tiers = api,
                 .apiField = "post_mode"},
      toggle("brandContent", "Paid partnership", S::post, F::more,
             "The post promotes a brand that pays you. TikTok shows \"Paid partnership\".",
             "Not with Only me.", "post_info.brand_content_toggle"),
      toggle("brandOrganic", "Promotes my own business", S::post, F::more,
             "TikTok shows \"Promotional content\".", std::nullopt,
             "post_info.brand_organic_toggle"),
      PostOption{.id = "coverTimestampMs",
                 .label = "Video cover frame (milliseconds)",
                 .kind = PostOptionKind::number,
                 .hint = "e.g. 1000",
                 .surface = F::more,
                 .tiers = api,
                 .apiField = "post_info.video_cover_timestamp_ms"},
      PostOption{.id = "photoCoverIndex",
                 .label = "Cover photo (0 is the first)",
                 .kind = PostOptionKind::number,
                 .hint = "0",
                 .surface = F::more,
                 .tiers = api,
                 .condition = "Photo posts only.",
                 .apiField = "source_info.photo_cover_index"},
      toggle("autoAddMusic", "Add music", S::post, F::more, "TikTok adds a recommended sound.",
             "Photo posts only.", "post_info.auto_add_music"),
  };
  return d;
}

std::vector<ConnectSpec> tiktokConnectSpecs() {
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "display_name",
                              .label = "Name for this account",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Only shown inside TOLVARA.",
                              .placeholder = "My TikTok"}},
      .usesBrowser = false,
      .intro =
          "Nothing to set up. When you publish, TOLVARA copies your caption and opens TikTok "
          "Studio's upload page; you drag in your video (saved to Downloads for you), paste the "
          "caption and click Post."};
  ConnectSpec api{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "client_key",
                              .label = "Client key",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = "From your TikTok app (use the sandbox credentials until "
                                      "the app is approved).",
                              .placeholder = "sbawx1y2z3a4b5c6"},
                 ConnectField{.key = "client_secret",
                              .label = "Client secret",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Shown next to the client key. Stored only in this "
                                      "device's secure storage.",
                              .secret = true}},
      .usesBrowser = true,
      .intro =
          "**Heads-up: with your own TikTok app, posts are PRIVATE.** TikTok forces every post "
          "made by an *unaudited* app to \"Only me\", and the TikTok account must itself be set to "
          "private. Public posting needs TikTok's Content Posting audit, which individual apps "
          "rarely pass. If you want public posts, use the Hand-off tier instead.\n\n"
          "1. Sign in at [developers.tiktok.com](https://developers.tiktok.com/apps) and create an "
          "app (**Manage apps > Connect an app**).\n"
          "2. Add the products **Login Kit** and **Content Posting API** (turn on **Direct "
          "Post**).\n"
          "3. Unreviewed apps cannot sign anyone in, so open **Sandbox**, create a sandbox and "
          "under **Target users** add your own TikTok account (it can take up to an hour to show "
          "up).\n"
          "4. In the sandbox's **Login Kit** settings choose **Desktop** and add this redirect "
          "URI exactly: `http://127.0.0.1:52771/callback`\n"
          "5. Tick the scopes **user.info.basic**, **video.publish** and **video.upload**.\n"
          "6. Copy the sandbox's **Client key** and **Client secret** into the fields below, then "
          "click Connect and approve in the browser.\n\n"
          "TikTok does not accept `tolvara://` redirects; TOLVARA on this computer signs in "
          "through `http://127.0.0.1:52771/callback`.",
      .redirectNote =
          "Register http://127.0.0.1:52771/callback under Login Kit > Desktop "
          "(TikTok rejects custom schemes).",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  return {handoff, api};
}

}  // namespace tolvara
