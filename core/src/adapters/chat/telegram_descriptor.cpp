#include "adapters/chat/telegram_descriptor.h"

namespace tolvara {
namespace {

PostOption telegramOption(std::string id, std::string label, PostOptionKind kind,
                          std::optional<std::string> help, PostOptionScope scope,
                          PostOptionSurface surface, std::string apiField) {
  PostOption option;
  option.id = std::move(id);
  option.label = std::move(label);
  option.kind = kind;
  option.help = std::move(help);
  if (kind == PostOptionKind::toggle) option.defaultValue = Json(false);
  option.scope = scope;
  option.surface = surface;
  option.tiers = {PlatformTier::openApi};
  option.apiField = std::move(apiField);
  return option;
}

}  // namespace

PlatformDescriptor telegramDescriptor() {
  PlatformDescriptor d;
  d.id = "telegram";
  d.iconKey = "telegram";
  d.displayName = "Telegram";
  d.homepage = "https://telegram.org";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;

  TextRules& text = d.text;
  text.maxLength = kTelegramTextUnits;
  text.counting = CountingRule::utf16;
  text.threads = true;
  text.markdown = true;
  text.hashtags = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Messages up to 4096 characters, captions on media up to 1024. When a post with media is "
      "longer than 1024 characters TOLVARA sends the media first and the text as a separate "
      "message. Basic Markdown (**bold**, *italic*, `code`, [links](https://…)) is converted to "
      "Telegram formatting.";

  MediaRules& media = d.media;
  media.maxImages = 10;
  media.maxVideos = 10;
  media.mixedMedia = true;
  media.imageMaxBytes = kTelegramPhotoBytes;
  media.videoMaxBytes = kTelegramFileBytes;
  media.imageTypes = {"image/jpeg", "image/png", "image/webp", "image/gif"};
  media.videoTypes = {"video/mp4"};
  media.note =
      "Up to 10 photos/videos per post (sent as an album). Photos max 10 MB with width + height "
      "at most 10000 px and a side ratio of at most 20; videos (MP4) and GIFs max 50 MB. No alt "
      "text. One sound file per post (50 MB): MP3 and M4A play in the chat; lossless and other "
      "files go as a document, unchanged.";
  media.maxAudio = 1;
  media.audioMaxBytes = kTelegramFileBytes;
  media.audioTypes = {"audio/mpeg", "audio/mp4",  "audio/wav",
                      "audio/flac", "audio/aiff", "audio/ogg"};
  media.playsOriginalAudio = true;
  media.paragraphMediaStyle = ParagraphMediaStyle::sections;

  d.quotas = {QuotaRule{.id = "telegram.messages_per_minute_per_chat",
                        .limit = 20,
                        .window = std::chrono::seconds(60),
                        .note = "Bot FAQ: about 20 messages per minute to the same group (and ~1 "
                                "per second per chat)",
                        .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any Telegram account can create a bot with @BotFather in a minute. The bot then has to be "
      "an administrator (with \"Post Messages\") of your channel, or a member of your group.";
  d.pricing =
      "Free, with no app review. Telegram only slows down bots that send many messages per "
      "minute.";
  d.docsPath = "docs/platforms/telegram.md";

  using K = PostOptionKind;
  using S = PostOptionScope;
  using F = PostOptionSurface;
  PostOption pin = telegramOption("pin", "Pin the post", K::toggle,
                                  "Pins the first message of the post in the chat.", S::post,
                                  F::main, "pinChatMessage");
  pin.condition =
      "The bot needs the right to pin: \"Edit messages of others\" in a channel, \"Pin messages\" "
      "in a group. If Telegram refuses, the post stays up unpinned and TOLVARA says why.";
  PostOption above =
      telegramOption("captionAboveMedia", "Caption above the media", K::toggle,
                     "The text shows above the photo, video or album instead of below it.",
                     S::postOrAccount, F::main, "show_caption_above_media");
  above.condition = "Photos, videos and GIFs. A sound file always shows its caption below.";
  PostOption grouping =
      telegramOption("mediaGrouping", "Several photos or videos", K::choice,
                     "One message each keeps GIFs animated; the caption goes with the first one.",
                     S::postOrAccount, F::more, "sendMediaGroup");
  grouping.choices = {{"separate", "One message each"}};
  grouping.defaultLabel = "One album";
  PostOption size = telegramOption("linkPreviewSize", "Link preview size", K::choice,
                                   "For a text message with a link. Some sites have only one size.",
                                   S::postOrAccount, F::more,
                                   "link_preview_options.prefer_small_media / prefer_large_media");
  size.choices = {{"small", "Small picture"}, {"large", "Large picture"}};
  size.defaultLabel = "As Telegram chooses";
  PostOption previewUrl =
      telegramOption("linkPreviewUrl", "Link to preview", K::text,
                     "Which link gets the preview. Empty: the first link in the text.", S::post,
                     F::more, "link_preview_options.url");
  previewUrl.hint = "https://example.com/article";
  PostOption topic =
      telegramOption("topicId", "Topic", K::number,
                     "The topic of a group with topics. Its number is in a message link: "
                     "t.me/c/group/TOPIC/message.",
                     S::postOrAccount, F::more, "message_thread_id");
  topic.hint = "e.g. 42";
  topic.condition = "Groups with topics only.";
  d.options = {
      telegramOption("silent", "Send silently", K::toggle,
                     "Members get the post without a notification sound.", S::postOrAccount,
                     F::main, "disable_notification"),
      pin,
      above,
      telegramOption("spoilerMedia", "Hide behind a spoiler", K::mediaSelection,
                     "The chosen photos and videos stay blurred until someone opens them. A post "
                     "marked sensitive blurs all of them.",
                     S::post, F::main, "has_spoiler"),
      telegramOption("disableLinkPreview", "No link preview", K::toggle,
                     "A text message shows its link as plain text, without the preview card.",
                     S::postOrAccount, F::main, "link_preview_options.is_disabled"),
      telegramOption("protectContent", "Protect from forwarding and saving", K::toggle,
                     "Members cannot forward the post or save its photos and videos.",
                     S::postOrAccount, F::more, "protect_content"),
      grouping,
      size,
      telegramOption("linkPreviewAbove", "Link preview above the text", K::toggle, std::nullopt,
                     S::postOrAccount, F::more, "link_preview_options.show_above_text"),
      previewUrl,
      topic};
  return d;
}

std::vector<ConnectSpec> telegramConnectSpecs() {
  ConnectSpec bot;
  bot.tier = PlatformTier::openApi;
  bot.redirectNote = "Nothing to register: Telegram bots do not use redirect URIs.";
  bot.intro =
      "**Telegram posts through a bot that you own. No developer account or review is "
      "needed.**\n\n"
      "1. In Telegram, open a chat with **@BotFather** and send `/newbot`. Pick a name and a "
      "username ending in `bot`. BotFather replies with a **token** like `123456789:AAHd…`; copy "
      "it.\n"
      "2. Open your channel > **Administrators** > **Add Admin**, search for your bot and add it "
      "with the **Post Messages** right. For a group, just add the bot as a member.\n"
      "3. Paste the token below and enter the channel as `@channelusername`. For a private "
      "channel or group enter its numeric id (channels and supergroups start with `-100`; a "
      "small basic group has a shorter negative id).\n\n"
      "Keep the token secret: anyone who has it controls your bot.";
  bot.fields = {
      ConnectField{.key = "bot_token",
                   .label = "Bot token",
                   .kind = FieldKind::password,
                   .required = true,
                   .help = "From @BotFather (`/newbot`, or `/token` for an existing bot).",
                   .placeholder = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw4",
                   .secret = true},
      ConnectField{.key = "chat",
                   .label = "Channel or group",
                   .kind = FieldKind::text,
                   .required = true,
                   .help = "A public channel: `@username` or `https://t.me/username`. Private "
                           "channel or group: the numeric id, e.g. `-1001234567890` (forward a "
                           "post to @userinfobot or a similar bot to see it).",
                   .placeholder = "@mychannel"},
      ConnectField{.key = "formatting",
                   .label = "Formatting",
                   .kind = FieldKind::select,
                   .help = "`markdown` turns **bold**, *italic*, `code` and [links](https://…) "
                           "into Telegram formatting. `plain` sends the text exactly as written.",
                   .defaultValue = "markdown",
                   .options = std::vector<std::string>{"markdown", "plain"}}};
  ConnectSpec share;
  share.tier = PlatformTier::handoff;
  share.intro =
      "TOLVARA opens Telegram's share page (or the share sheet when you attach media); you pick "
      "the chat and press **Send**. Nothing to set up.";
  return {bot, share};
}

}  // namespace tolvara
