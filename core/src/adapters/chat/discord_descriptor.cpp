#include "adapters/chat/discord_descriptor.h"

namespace tolvara {

PlatformDescriptor discordDescriptor() {
  PlatformDescriptor d;
  d.id = "discord";
  d.iconKey = "discord";
  d.displayName = "Discord";
  d.homepage = "https://discord.com";
  d.tiers = {PlatformTier::openApi};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.maxLength = kDiscordMessageUnits;
  text.counting = CountingRule::utf16;
  text.threads = true;
  text.markdown = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Messages up to 2000 characters; longer posts are sent as several messages in a row. "
      "Discord Markdown (**bold**, *italic*, `code`, > quote) is shown as-is. With \"Mention "
      "@everyone\" on (the default; Settings > Posting, or per post in Customize) the first "
      "message starts with @everyone and notifies the channel once. Otherwise @everyone/@here "
      "and role mentions are not pinged.";

  MediaRules& media = d.media;
  constexpr std::int64_t kTwentyMiB = 20971520;
  media.maxImages = kDiscordFilesPerMessage;
  media.maxVideos = kDiscordFilesPerMessage;
  media.mixedMedia = true;
  media.imageMaxBytes = kTwentyMiB;
  media.videoMaxBytes = kTwentyMiB;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp", "image/avif"};
  media.videoTypes = {"video/mp4", "video/quicktime", "video/webm"};
  media.altText = true;
  media.note =
      "Up to 10 files per message, 20 MiB each by default (more on boosted servers) and 25 MiB "
      "per message in total. Alt text up to 1024 characters. Sensitive media is sent as a "
      "spoiler. Sound files are attachments that play in the channel.";
  media.maxAudio = kDiscordFilesPerMessage;
  media.audioMaxBytes = kTwentyMiB;
  media.audioTypes = {"audio/mpeg", "audio/mp4",  "audio/wav",
                      "audio/flac", "audio/aiff", "audio/ogg"};
  media.playsOriginalAudio = true;
  media.audioWithMedia = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::sections;

  d.quotas = {QuotaRule{
      .id = "discord.webhook_messages_per_minute",
      .limit = 30,
      .window = std::chrono::seconds(60),
      .note = "approximate per-webhook limit (community-documented, not in the official docs); "
              "Discord answers 429 with the exact wait",
      .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.requirements =
      "You need the \"Manage Webhooks\" permission in the Discord server. One webhook posts into "
      "one channel; no bot or developer account is needed.";
  d.pricing =
      "Free. Discord limits how fast a webhook may post (it tells TOLVARA how long to wait) and "
      "how big files may be (20 MiB each unless the server is boosted).";
  d.docsPath = "docs/platforms/discord.md";

  d.options = {
      PostOption{.id = "mentionEveryone",
                 .label = "Mention @everyone",
                 .kind = PostOptionKind::toggle,
                 .help = "The first message starts with @everyone, which notifies everyone in the "
                         "channel. The default is in Settings > Posting.",
                 .defaultValue = Json(false),
                 .scope = PostOptionScope::post,
                 .surface = PostOptionSurface::main,
                 .apiField = "content, allowed_mentions.parse"},
      PostOption{.id = "disableLinkPreview",
                 .label = "No link preview",
                 .kind = PostOptionKind::toggle,
                 .help = "Links stay plain text, without embeds.",
                 .defaultValue = Json(false),
                 .scope = PostOptionScope::postOrAccount,
                 .surface = PostOptionSurface::main,
                 .apiField = "flags: SUPPRESS_EMBEDS"}};
  return d;
}

std::vector<ConnectSpec> discordConnectSpecs() {
  ConnectSpec spec;
  spec.tier = PlatformTier::openApi;
  spec.intro =
      "**Discord posts through a channel webhook. No bot or developer account is needed.**\n\n"
      "1. In Discord, hover the channel and click the gear (**Edit Channel**) > **Integrations** "
      "> **Webhooks** > **New Webhook**. (You need the *Manage Webhooks* permission.)\n"
      "2. Give it a name and avatar; this is how your posts will appear.\n"
      "3. Click **Copy Webhook URL** and paste it below.\n\n"
      "Treat the URL like a password: anyone who has it can post in the channel. One webhook = "
      "one channel; add another account for each channel.";
  spec.redirectNote = "Nothing to register: webhooks do not use redirect URIs.";
  spec.fields = {
      ConnectField{.key = "webhook_url",
                   .label = "Webhook URL",
                   .kind = FieldKind::password,
                   .required = true,
                   .help = "Edit Channel > Integrations > Webhooks > Copy Webhook URL.",
                   .placeholder = "https://discord.com/api/webhooks/123456789012345678/AbCdEf…",
                   .secret = true},
      ConnectField{.key = "username",
                   .label = "Post as (optional)",
                   .kind = FieldKind::text,
                   .help = "Overrides the webhook's name for TOLVARA posts (up to 80 characters, "
                           "without \"discord\" or \"clyde\"). Leave empty to use the webhook's "
                           "own name."},
      ConnectField{.key = "forum",
                   .label = "Forum or media channel",
                   .kind = FieldKind::boolean,
                   .help = "Turn on when the webhook belongs to a forum/media channel: every post "
                           "then starts a new forum post, named after the title (or the first "
                           "line).",
                   .defaultValue = "false"}};
  return {spec};
}

}  // namespace tolvara
