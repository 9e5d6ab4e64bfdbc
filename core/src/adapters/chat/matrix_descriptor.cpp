#include "adapters/chat/matrix_descriptor.h"

#include "adapters/lenient_json.h"

namespace tolvara {

PlatformDescriptor matrixDescriptor() {
  PlatformDescriptor d;
  d.id = "matrix";
  d.iconKey = "matrix";
  d.displayName = "Matrix";
  d.homepage = "https://matrix.org";
  d.tiers = {PlatformTier::openApi};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.counting = CountingRule::utf8Bytes;
  text.markdown = true;
  text.hashtags = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "No character limit; a message must stay under about 60 KB. Basic Markdown is sent as "
      "formatted text with a plain-text fallback.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 10;
  media.mixedMedia = true;
  media.imageMaxBytes = kMatrixUploadBytes;
  media.videoMaxBytes = kMatrixUploadBytes;
  media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp", "image/avif"};
  media.videoTypes = {"video/mp4", "video/quicktime", "video/webm"};
  media.note =
      "Each file becomes its own message after the text (a sound file as a playable m.audio "
      "message). The size limit is set by your homeserver (Synapse default 50 MB; TOLVARA reads "
      "the real value when you connect). Encrypted rooms are not supported.";
  media.maxAudio = 10;
  media.audioMaxBytes = kMatrixUploadBytes;
  media.audioTypes = {"audio/mpeg", "audio/mp4",  "audio/wav",
                      "audio/flac", "audio/aiff", "audio/ogg"};
  media.playsOriginalAudio = true;
  media.audioWithMedia = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {QuotaRule{.id = "matrix.messages_per_minute",
                        .limit = 12,
                        .window = std::chrono::seconds(60),
                        .note = "Synapse default message rate (0.2 per second, bursts of 10); your "
                                "homeserver may differ",
                        .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any account on any Matrix homeserver (matrix.org or your own) that may post in the room. "
      "The room must not be end-to-end encrypted.";
  d.pricing =
      "Free and open. Your homeserver decides how fast you may post and how large files may be.";
  d.docsPath = "docs/platforms/matrix.md";
  return d;
}

PlatformDescriptor matrixDescriptorFor(const ConnectedAccount& account) {
  PlatformDescriptor d = matrixDescriptor();
  const auto limit = lenient_json::integer(lenient_json::at(account.config, "maxUploadBytes"));
  if (limit && *limit > 0) {
    d.media.imageMaxBytes = *limit;
    d.media.videoMaxBytes = *limit;
    d.media.audioMaxBytes = *limit;
  }
  return d;
}

std::vector<ConnectSpec> matrixConnectSpecs() {
  ConnectSpec spec;
  spec.tier = PlatformTier::openApi;
  spec.redirectNote = "Nothing to register: password and token sign-in need no redirect URI.";
  spec.intro =
      "**Matrix needs no developer account.** You sign in with a normal Matrix account; a "
      "separate account just for posting (a \"bot\" user) is a good idea.\n\n"
      "1. Enter your homeserver (e.g. `matrix.org`) and your user id (`@you:matrix.org`).\n"
      "2. Either paste an **access token** or enter the **password**. With a password TOLVARA "
      "signs in once as a new device called *TOLVARA* and does not store the password.\n"
      "   To get a token in Element: **Settings > Help & About > Advanced > Access Token** (do "
      "not sign that session out afterwards, or the token dies with it).\n"
      "3. Enter the room as `#alias:server` or by its room id `!…` (Room settings > Advanced). "
      "The account must be allowed to post there; TOLVARA joins public rooms automatically.\n\n"
      "End-to-end encrypted rooms cannot be used (TOLVARA does not do Matrix encryption).";
  spec.fields = {
      ConnectField{.key = "homeserver",
                   .label = "Homeserver",
                   .kind = FieldKind::url,
                   .help = "Your server name or URL. Leave empty to use the server part of your "
                           "user id.",
                   .placeholder = "matrix.org"},
      ConnectField{.key = "user_id",
                   .label = "User id",
                   .kind = FieldKind::text,
                   .help = "Needed with a password; optional with an access token.",
                   .placeholder = "@you:matrix.org"},
      ConnectField{.key = "access_token",
                   .label = "Access token",
                   .kind = FieldKind::password,
                   .help = "Preferred. Element: Settings > Help & About > Advanced > Access Token.",
                   .secret = true},
      ConnectField{.key = "password",
                   .label = "Password (instead of a token)",
                   .kind = FieldKind::password,
                   .help = "Used once to sign in; never stored. Servers that only offer browser "
                           "(OAuth) sign-in, such as some matrix.org setups, need a token "
                           "instead.",
                   .secret = true},
      ConnectField{.key = "room",
                   .label = "Room",
                   .kind = FieldKind::text,
                   .required = true,
                   .help = "Room alias (`#name:server`) or room id (`!abc123:server`; rooms "
                           "created with room version 12 or later have ids without the `:server` "
                           "part).",
                   .placeholder = "#myroom:matrix.org"},
      ConnectField{.key = "formatting",
                   .label = "Formatting",
                   .kind = FieldKind::select,
                   .help = "`markdown` sends **bold**, *italic*, `code` and [links](https://…) as "
                           "formatted text.",
                   .defaultValue = "markdown",
                   .options = std::vector<std::string>{"markdown", "plain"}}};
  return {spec};
}

}  // namespace tolvara
