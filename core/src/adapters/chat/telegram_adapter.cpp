#include "adapters/chat/telegram_adapter.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_common.h"
#include "adapters/chat/telegram_descriptor.h"
#include "adapters/lenient_json.h"
#include "adapters/sign_in_policies.h"
#include "handoff/handoff_plan.h"
#include "http/tolvara_http.h"
#include "text/rules_validator.h"
#include "text/text_counter.h"
#include "util/ascii.h"
#include "util/cancellation_signal.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::string telegramFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

// One Bot API call of the sign-in, its failures worded for the form.
template <typename Call>
auto telegramConnectCall(const std::string& host, bool tokenStep, Call&& call)
    -> std::invoke_result_t<Call&> {
  try {
    return call();
  } catch (const TelegramApiError& refused) {
    const std::int64_t code = refused.effectiveCode();
    const std::string lower = asciiLower(refused.description());
    if (code == 401 || (tokenStep && code == 404)) {
      throw ConnectException("Telegram rejected the bot token. Copy it again from @BotFather.",
                             "bot_token");
    }
    if (lower.find("chat not found") != std::string::npos ||
        lower.find("member list is inaccessible") != std::string::npos || code == 403) {
      throw ConnectException(
          "The bot cannot see this chat. Add the bot to the channel or group first (as "
          "administrator for a channel), then check the @username or -100… id.",
          "chat");
    }
    if (code == 429) {
      const auto wait =
          refused.retryAfter()
              ? std::chrono::duration_cast<std::chrono::seconds>(*refused.retryAfter()).count()
              : 30;
      throw ConnectException("Telegram asks to wait " + std::to_string(wait) +
                             " seconds. Try again then.");
    }
    throw ConnectException("Telegram refused: " + refused.description());
  } catch (const ConnectException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception&) {
    throw ConnectException("Could not reach " + host + ". Check your internet connection.");
  }
}

void telegramCheckRights(const std::string& chatType, const Json& member,
                         const std::optional<std::string>& botUsername) {
  const std::string subject = botUsername ? "@" + *botUsername : "The bot";
  const std::string status = lenient_json::text(lenient_json::at(member, "status")).value_or("");
  const auto isFalse = [&](const char* key) {
    const Json* value = lenient_json::at(member, key);
    return value != nullptr && value->is_boolean() && !value->get<bool>();
  };
  if (chatType == "channel") {
    if (status == "creator") return;
    if (status == "administrator") {
      if (!isFalse("can_post_messages")) return;
      throw ConnectException(subject +
                                 " is an administrator but lacks the \"Post Messages\" right. Edit "
                                 "its admin rights in the channel settings.",
                             "chat");
    }
    throw ConnectException(subject +
                               " is not an administrator of this channel. Open the channel > "
                               "Administrators > Add Admin, add the bot and allow \"Post "
                               "Messages\".",
                           "chat");
  }
  if (status == "left" || status == "kicked") {
    throw ConnectException(subject + " is not a member of this group. Add it to the group first.",
                           "chat");
  }
  if (status == "restricted" && isFalse("can_send_messages")) {
    throw ConnectException(
        subject + " may not send messages in this group. Lift the restriction first.", "chat");
  }
}

bool telegramIsPhoto(const MediaAttachment& media) {
  return media.mimeType != "image/gif" && !media.mimeType.starts_with("video/") &&
         !media.mimeType.starts_with("audio/");
}

std::string telegramFullText(const PostVariant& variant) {
  if (!variant.isThread()) return variant.text;
  std::string out;
  for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += variant.threadParts[i];
  }
  return out;
}

}  // namespace

std::string normalizeTelegramChat(std::string_view typed) {
  const std::string text = trimSpace(typed);
  if (text.empty()) {
    throw ConnectException("Enter the channel (@username) or its numeric id.", "chat");
  }
  static const std::regex numeric(R"(^-?[0-9]+$)");
  if (std::regex_match(text, numeric)) return text;
  static const std::regex link(R"(^(?:https?://)?(?:www\.)?(?:t\.me|telegram\.me)/(.*)$)");
  std::string name = text;
  std::smatch match;
  if (std::regex_match(text, match, link)) {
    const std::string rest = match[1].str();
    const std::string first = rest.substr(0, rest.find_first_of("/?#"));
    if (first.starts_with("+") || first == "joinchat") {
      throw ConnectException(
          "Invite links cannot be used by bots. Enter the numeric chat id (-100…) instead.",
          "chat");
    }
    name = first;
  }
  if (name.starts_with("@")) name.erase(0, 1);
  static const std::regex username(R"(^[A-Za-z][A-Za-z0-9_]{3,31}$)");
  if (!std::regex_match(name, username)) {
    throw ConnectException("That is not a valid Telegram @username or chat id.", "chat");
  }
  return "@" + name;
}

bool telegramHasNoTopics(const ConnectedAccount& account) {
  const auto type = lenient_json::text(lenient_json::at(account.config, "chatType"));
  return type == "channel" || type == "group";
}

TelegramAdapter::TelegramAdapter() : TelegramAdapter(TelegramAdapterSettings{}) {}

TelegramAdapter::TelegramAdapter(TelegramAdapterSettings settings)
    : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor TelegramAdapter::makeDescriptor() const {
  return telegramDescriptor();
}

std::vector<ConnectSpec> TelegramAdapter::connectSpecs() const {
  return telegramConnectSpecs();
}

SignInPolicy TelegramAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::telegram(account);
}

ConnectResult TelegramAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    ConnectedAccount account;
    account.id = "telegram-handoff";
    account.platformId = "telegram";
    account.tier = PlatformTier::handoff;
    account.displayName = "Telegram (share)";
    account.createdAt = settings_.clock();
    return ConnectResult{.account = account, .secrets = {}};
  }
  const std::string token = trimSpace(telegramFormValue(values, "bot_token"));
  static const std::regex tokenPattern(R"(^[0-9]{5,}:[A-Za-z0-9_-]{30,}$)");
  if (!std::regex_match(token, tokenPattern)) {
    throw ConnectException(
        "That does not look like a bot token. BotFather tokens look like 123456789:AAHd… "
        "(digits, a colon, then about 35 letters).",
        "bot_token");
  }
  const std::string chat = normalizeTelegramChat(telegramFormValue(values, "chat"));
  const std::string formatting =
      trimSpace(telegramFormValue(values, "formatting")) == "plain" ? "plain" : "markdown";
  const std::string host = urlHost(settings_.apiHost);
  const TelegramApi api(context, token, settings_.apiHost);

  context.progress("Checking the bot token");
  const Json me =
      telegramConnectCall(host, true, [&] { return api.get("getMe"); }).value_or(Json::object());
  const auto botId = chatId(lenient_json::at(me, "id"));
  const auto botUsername = chatText(lenient_json::at(me, "username"));
  const Json* isBot = lenient_json::at(me, "is_bot");
  if (!botId || isBot == nullptr || !isBot->is_boolean() || !isBot->get<bool>()) {
    throw ConnectException("Telegram did not return a bot for this token.", "bot_token");
  }

  context.progress("Looking up " + chat);
  const Json found = telegramConnectCall(host, false, [&] {
                       return api.get("getChat", {{"chat_id", chat}});
                     }).value_or(Json::object());
  const auto chatIdText = chatId(lenient_json::at(found, "id"));
  if (!chatIdText) throw ConnectException("Telegram did not return the chat " + chat + ".", "chat");
  const std::string type = chatText(lenient_json::at(found, "type")).value_or("channel");
  if (type == "private") {
    throw ConnectException("That is a private chat with a person. Enter a channel or a group.",
                           "chat");
  }
  const Json member =
      telegramConnectCall(host, false, [&] {
        return api.get("getChatMember", {{"chat_id", *chatIdText}, {"user_id", *botId}});
      }).value_or(Json::object());
  telegramCheckRights(type, member, botUsername);

  const auto title = chatText(lenient_json::at(found, "title"));
  const auto chatUsername = chatText(lenient_json::at(found, "username"));
  const std::string shownTitle = title.value_or(chat);
  ConnectedAccount account;
  account.id = "telegram:" + *botId + ":" + *chatIdText;
  account.platformId = "telegram";
  account.tier = PlatformTier::openApi;
  account.displayName = shownTitle + (botUsername ? " (via @" + *botUsername + ")" : "");
  account.handle = chatUsername ? "@" + *chatUsername : shownTitle;
  if (chatUsername) account.profileUrl = std::string(kTelegramShortLinks) + "/" + *chatUsername;
  account.createdAt = settings_.clock();
  Json config = Json::object();
  config["chatId"] = *chatIdText;
  config["chatType"] = type;
  config["chatTitle"] = shownTitle;
  if (chatUsername) config["chatUsername"] = *chatUsername;
  config["botId"] = *botId;
  if (botUsername) config["botUsername"] = *botUsername;
  config["formatting"] = formatting;
  account.config = config;
  return ConnectResult{.account = account, .secrets = {{"bot_token", token}}};
}

std::vector<ValidationIssue> TelegramAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues =
      RulesValidator::validate(variant, descriptor(), account.tier);
  if (account.tier == PlatformTier::handoff) {
    if (variant.hasMedia()) {
      issues.push_back(ValidationIssue::info(
          "media.handoff",
          "Media goes through the share sheet; the text is also copied to the clipboard", "media"));
    }
    return issues;
  }
  const bool separate = telegramSendsSeparately(variant);
  const auto nameOf = [](const MediaAttachment& media) {
    return media.fileName.value_or(media.id);
  };
  if (variant.media.size() == 1 || separate) {
    std::erase_if(
        issues, [](const ValidationIssue& issue) { return issue.code == "media.image_too_large"; });
    for (const auto& media : variant.media) {
      if (telegramIsPhoto(media) && media.sizeBytes > kTelegramPhotoBytes) {
        issues.push_back(ValidationIssue::error("media.image_too_large",
                                                nameOf(media) + " is larger than 10 MB", "media"));
      }
    }
  }
  if (variant.extra.is_object() && variant.extra.contains("topicId")) {
    const Json& topic = variant.extra["topicId"];
    if (telegramHasNoTopics(account)) {
      issues.push_back(ValidationIssue::error(
          "telegram.no_topics", "This chat has no topics: clear Topic in the Telegram options",
          "extra"));
    } else if (!topic.is_number_integer() || topic.get<std::int64_t>() <= 0) {
      issues.push_back(
          ValidationIssue::error("telegram.topic", "Topic must be the topic's number", "extra"));
    }
  }
  if (variant.media.size() > kTelegramAlbumFiles) {
    issues.push_back(ValidationIssue::error(
        "media.too_many",
        std::to_string(variant.media.size()) + " files; Telegram allows 10 per album", "media"));
  }
  std::vector<std::vector<MediaAttachment>> groups;
  if (variant.hasParagraphMedia()) {
    for (const auto& message : telegramSectionMessages(variant)) {
      if (!message.media.empty()) groups.push_back(message.media);
    }
  } else {
    groups.push_back(variant.media);
  }
  const auto inAlbum = [&](const MediaAttachment& media) {
    for (const auto& group : groups) {
      if (group.size() > 1 && std::find(group.begin(), group.end(), media) != group.end()) {
        return true;
      }
    }
    return false;
  };
  for (const auto& media : variant.media) {
    if (telegramIsPhoto(media) && media.width && media.height && *media.width > 0 &&
        *media.height > 0) {
      const std::int64_t w = *media.width;
      const std::int64_t h = *media.height;
      if (w + h > 10000 || std::max(w, h) > 20 * std::min(w, h)) {
        issues.push_back(ValidationIssue::error(
            "media.dimensions",
            nameOf(media) + " is " + std::to_string(w) + "x" + std::to_string(h) +
                "; Telegram photos need width + height <= 10000 and a ratio <= 20",
            "media"));
      }
    }
    if (media.mimeType == "image/gif" && inAlbum(media) && !separate) {
      issues.push_back(ValidationIssue::warning(
          "media.gif_in_album",
          nameOf(media) +
              ": GIFs in an album are shown as still photos; post it alone to keep the animation",
          "media"));
    }
    if (media.mimeType == "image/gif" && media.sizeBytes > kTelegramFileBytes) {
      issues.push_back(ValidationIssue::error("media.gif_too_large",
                                              nameOf(media) + " is larger than 50 MB", "media"));
    }
  }
  if (!variant.hasParagraphMedia() && variant.hasMedia() &&
      TextCounter::utf16(variant.text) > static_cast<std::size_t>(kTelegramCaptionUnits)) {
    issues.push_back(ValidationIssue::info(
        "text.caption_split",
        "Longer than a 1024-character caption: the media is sent first and the text follows as "
        "its own message",
        "text"));
  }
  return issues;
}

std::vector<PostOption> TelegramAdapter::postOptionsFor(const ConnectedAccount& account) const {
  std::vector<PostOption> options = PlatformAdapter::postOptionsFor(account);
  if (telegramHasNoTopics(account)) {
    std::erase_if(options, [](const PostOption& option) { return option.id == "topicId"; });
  }
  return options;
}

PhotoFit TelegramAdapter::photoFit(const ConnectedAccount& account) const {
  if (account.tier == PlatformTier::handoff) return PhotoFit{.label = "Telegram"};
  return PlatformAdapter::photoFit(account).copyWith(
      {.minAspect = 0.05, .maxAspect = 20.0, .maxSideSum = 10000});
}

ProgressShape TelegramAdapter::progressShape(const PostVariant& variant) const {
  if (!variant.hasParagraphMedia())
    return ProgressShape::forVariant(variant, ProgressFamily::direct);
  return ProgressShape::forVariant(
      variant, ProgressFamily::direct, true,
      static_cast<std::int64_t>(telegramSectionMessages(variant).size()));
}

std::optional<HandoffPlan> TelegramAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  const std::string full = telegramFullText(variant);
  std::string address = full;
  std::optional<std::string> shared;
  const std::string link = trimSpace(variant.link.value_or(""));
  if (!link.empty()) {
    address = link;
    std::string rest = full;
    if (const auto at = rest.find(link); at != std::string::npos) rest.erase(at, link.size());
    rest = trimSpace(rest);
    if (!rest.empty()) shared = rest;
  }
  std::string intent =
      std::string(kTelegramShortLinks) + "/share/url?url=" + percentEncodeComponent(address);
  if (shared) intent += "&text=" + percentEncodeComponent(*shared);
  HandoffPlan plan;
  plan.platformId = "telegram";
  if (variant.hasMedia()) {
    plan.method = HandoffMethod::shareSheet;
    plan.steps =
        "1. Choose Telegram in the share sheet.\n2. Pick your channel or group.\n3. If the text "
        "is missing, paste it from the clipboard as the caption.\n4. Press **Send**.";
    plan.note =
        "Telegram's share link cannot carry files, so media goes through the share sheet. Your "
        "full text is on the clipboard.";
  } else {
    plan.method = HandoffMethod::webIntent;
    plan.steps =
        "1. TOLVARA opens Telegram with your text ready.\n2. Pick your channel or group.\n3. "
        "Check the text and press **Send**.";
  }
  plan.intentUri = intent;
  plan.webAddress = intent;
  plan.text = full;
  plan.clipboardText = full;
  plan.media = variant.media;
  plan.appPackage = "org.telegram.messenger";
  plan.appScheme = "tg://";
  return plan;
}

}  // namespace tolvara
