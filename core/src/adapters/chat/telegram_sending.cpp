// The publishing half of the Telegram adapter: media first (one message, an album, or one
// message per file), then the text as a caption when it fits or as a chain of replies, each
// message shaped by the post's options; then the pin.
#include <cmath>
#include <functional>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_common.h"
#include "adapters/chat/chat_markdown.h"
#include "adapters/chat/telegram_adapter.h"
#include "adapters/chat/telegram_descriptor.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/thread_posting.h"
#include "audio/audio_cover.h"
#include "audio/audio_file_name.h"
#include "http/safe_details.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "text/url_detector.h"
#include "util/cancellation_signal.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The post options as one message needs them.
struct TelegramSendOptions {
  const PostVariant& variant;
  bool silent = false;
  bool pin = false;
  bool protect = false;
  std::optional<std::int64_t> topic{};
  bool separate = false;
  std::optional<std::string> previewUrl{};

  static TelegramSendOptions of(const PostVariant& variant) {
    TelegramSendOptions options{.variant = variant};
    options.silent = variant.extraAs<bool>("silent").value_or(false);
    options.pin = variant.extraAs<bool>("pin").value_or(false);
    options.protect = variant.extraAs<bool>("protectContent").value_or(false);
    if (auto topic = variant.extraAs<std::int64_t>("topicId"); topic && *topic > 0) {
      options.topic = topic;
    }
    options.separate = telegramSendsSeparately(variant);
    if (auto url = variant.extraAs<std::string>("linkPreviewUrl")) {
      const std::string trimmed = trimSpace(*url);
      if (!trimmed.empty()) options.previewUrl = trimmed;
    }
    return options;
  }

  // disable_notification, protect_content, message_thread_id, in this order.
  Json messageFields() const {
    Json fields = Json::object();
    if (silent) fields["disable_notification"] = true;
    if (protect) fields["protect_content"] = true;
    if (topic) fields["message_thread_id"] = *topic;
    return fields;
  }

  std::optional<Json> linkPreview(const std::string& text, bool target) const {
    if (variant.extraAs<bool>("disableLinkPreview").value_or(false)) {
      return Json{{"is_disabled", true}};
    }
    if (!target) return std::nullopt;
    const std::string size = variant.extraAs<std::string>("linkPreviewSize").value_or("");
    std::optional<std::string> address = previewUrl;
    if (!address && (size == "small" || size == "large")) {
      const auto found = UrlDetector::find(text);
      if (!found.empty()) address = found.front().text;
    }
    Json options = Json::object();
    if (address) options["url"] = *address;
    if (size == "small" && address) options["prefer_small_media"] = true;
    if (size == "large" && address) options["prefer_large_media"] = true;
    if (variant.extraAs<bool>("linkPreviewAbove").value_or(false)) {
      options["show_above_text"] = true;
    }
    if (options.empty()) return std::nullopt;
    return options;
  }

  bool spoiler(const MediaAttachment& media) const {
    if (variant.sensitive) return true;
    const auto chosen = variant.extraAs<Json>("spoilerMedia");
    if (!chosen || !chosen->is_array()) return false;
    for (const auto& id : *chosen) {
      if (!id.is_string()) continue;
      if (id.get<std::string>() == media.id ||
          (media.derivedFrom && id.get<std::string>() == *media.derivedFrom)) {
        return true;
      }
    }
    return false;
  }
};

std::string telegramFieldText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return value.dump();
}

std::int64_t telegramMessageNumber(const std::string& id) {
  return std::stoll(id);
}

std::string telegramMessageId(const AdapterContext& context, const std::optional<Json>& answer) {
  const auto id = chatId(answer ? lenient_json::at(*answer, "message_id") : nullptr);
  // Telegram accepted the send: the message may be in the chat, so only the user can tell.
  if (!id)
    throw AdapterException(context.outcomeUnknownError("Telegram did not return a message id"));
  // Message ids are numbers: they become replies and the message's address.
  const bool number = !id->empty() && id->find_first_not_of("0123456789") == std::string::npos;
  if (!number || !checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
  return *id;
}

std::optional<std::chrono::microseconds> telegramFloodWait(const std::exception& failure) {
  const auto* refused = dynamic_cast<const TelegramApiError*>(&failure);
  if (refused == nullptr || refused->effectiveCode() != 429) return std::nullopt;
  return refused->retryAfter().value_or(std::chrono::seconds(1));
}

bool telegramHasAddress(const std::string& text) {
  return !UrlDetector::find(text).empty();
}

TextRules telegramTextRules() {
  TextRules rules;
  rules.maxLength = kTelegramTextUnits;
  rules.counting = CountingRule::utf16;
  return rules;
}

std::vector<std::string> telegramTextMessages(const std::string& text) {
  if (text.empty()) return {};
  const TextRules rules = telegramTextRules();
  if (TextCounter::fits(text, rules)) return {text};
  std::vector<std::string> pieces;
  for (const auto& piece : TextSplitter::split(text, rules, false)) {
    std::string trimmed = trimSpace(piece);
    if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
  }
  return pieces;
}

// Sends the messages of one publish call, one after another.
class TelegramSender {
 public:
  TelegramSender(AdapterContext& context, const ConnectedAccount& account, const TelegramApi& api,
                 const TelegramAdapterSettings& settings)
      : context_(context),
        account_(account),
        api_(api),
        settings_(settings),
        chatId_(account.configString("chatId")),
        markdown_(account.configString("formatting", "markdown") != "plain") {}

  std::string sendText(const std::string& label, const std::string& text,
                       const std::optional<std::string>& replyTo,
                       const std::optional<Json>& preview, const TelegramSendOptions& options) {
    Json body{{"chat_id", chatId_}};
    for (const Json fieldsOfMessage = options.messageFields();
         const auto& [key, value] : fieldsOfMessage.items())
      body[key] = value;
    const auto html = markdown_ ? chatMarkdownToHtml(text) : std::nullopt;
    body["text"] = html.value_or(text);
    if (html) body["parse_mode"] = "HTML";
    if (preview) body["link_preview_options"] = *preview;
    if (replyTo) {
      body["reply_parameters"] = {{"message_id", telegramMessageNumber(*replyTo)},
                                  {"allow_sending_without_reply", true}};
    }
    const TolvaraResponse answer =
        context_.creating(label, [&] { return api_.postJsonAnswer("sendMessage", body); });
    return telegramMessageId(context_, api_.result("sendMessage", answer));
  }

  FormFields captionFields(const std::optional<std::string>& caption) const {
    if (!caption || caption->empty()) return {};
    const auto html = markdown_ ? chatMarkdownToHtml(*caption) : std::nullopt;
    FormFields fields{{"caption", html.value_or(*caption)}};
    if (html) fields.emplace_back("parse_mode", "HTML");
    return fields;
  }

  std::string sendSingle(const MediaAttachment& media, const std::optional<std::string>& caption,
                         const TelegramSendOptions& options, std::size_t index) {
    const bool sound = media.isAudio();
    const bool document = sound && !telegramPlaysAudio(media);
    std::string method;
    std::string field;
    switch (media.kind()) {
      case MediaKind::image:
        method = "sendPhoto", field = "photo";
        break;
      case MediaKind::gif:
        method = "sendAnimation", field = "animation";
        break;
      case MediaKind::video:
        method = "sendVideo", field = "video";
        break;
      case MediaKind::audio:
        method = document ? "sendDocument" : "sendAudio";
        field = document ? "document" : "audio";
        break;
    }
    const std::size_t of = options.separate ? options.variant.media.size() : 1;
    const std::string label = "Uploading " + std::string(media.noun()) + " " +
                              std::to_string(index + 1) + " of " + std::to_string(of);
    context_.uploading(media, label);
    const MediaFile file = context_.mediaFile(media);
    const std::optional<std::string> thumbnail = sound ? audioThumbnail(media) : std::nullopt;
    const std::string performer =
        sound && media.audioTags ? trimSpace(media.audioTags->artist.value_or("")) : "";

    FormFields fields{{"chat_id", chatId_}};
    for (const Json fieldsOfMessage = options.messageFields();
         const auto& [key, value] : fieldsOfMessage.items()) {
      fields.emplace_back(key, telegramFieldText(value));
    }
    for (auto& entry : captionFields(caption)) fields.push_back(std::move(entry));
    const bool hasCaption = caption && !caption->empty();
    if (hasCaption && !sound &&
        options.variant.extraAs<bool>("captionAboveMedia").value_or(false)) {
      fields.emplace_back("show_caption_above_media", "true");
    }
    if (!sound && options.spoiler(media)) fields.emplace_back("has_spoiler", "true");
    if (media.isVideo()) fields.emplace_back("supports_streaming", "true");
    if (!media.isImage()) {
      if (media.width) fields.emplace_back("width", std::to_string(*media.width));
      if (media.height) fields.emplace_back("height", std::to_string(*media.height));
    }
    if (media.durationMs && !media.isImage() && !document) {
      fields.emplace_back(
          "duration",
          std::to_string(std::llround(static_cast<double>(*media.durationMs) / 1000.0)));
    }
    if (sound && !document) {
      fields.emplace_back("title", telegramTrackTitle(media));
      if (!performer.empty()) fields.emplace_back("performer", performer);
    }
    if (thumbnail) fields.emplace_back("thumbnail", "attach://cover");
    if (document) fields.emplace_back("disable_content_type_detection", "true");

    std::vector<HttpFilePart> parts{
        HttpFilePart{.field = field,
                     .filename = sound ? audioTaggedFileName(media).value_or(chatFileName(media))
                                       : chatFileName(media),
                     .contentType = media.mimeType,
                     .file = file.path}};
    if (thumbnail) {
      parts.push_back(HttpFilePart{.field = "cover",
                                   .bytes = *thumbnail,
                                   .filename = "cover.jpg",
                                   .contentType = "image/jpeg"});
    }
    const TolvaraResponse answer = context_.creating(
        label, [&] { return api_.multipartAnswer(method, fields, parts); },
        CreateOptions{.uploads = true});
    return telegramMessageId(context_, api_.result(method, answer));
  }

  std::string sendAlbum(const std::vector<MediaAttachment>& media,
                        const std::optional<std::string>& caption,
                        const TelegramSendOptions& options) {
    std::vector<HttpFilePart> parts;
    Json items = Json::array();
    const bool hasCaption = caption && !caption->empty();
    for (std::size_t i = 0; i < media.size(); ++i) {
      const MediaAttachment& item = media[i];
      context_.progress("Reading " + std::string(item.noun()) + " " + std::to_string(i + 1) +
                        " of " + std::to_string(media.size()));
      const MediaFile file = context_.mediaFile(item);
      const std::string name = "file" + std::to_string(i);
      parts.push_back(HttpFilePart{.field = name,
                                   .filename = chatFileName(item),
                                   .contentType = item.mimeType,
                                   .file = file.path});
      Json entry{{"type", item.isVideo() ? "video" : "photo"}, {"media", "attach://" + name}};
      if (i == 0) {
        for (const auto& [key, value] : captionFields(caption)) entry[key] = value;
        if (hasCaption && options.variant.extraAs<bool>("captionAboveMedia").value_or(false)) {
          entry["show_caption_above_media"] = true;
        }
      }
      if (options.spoiler(item)) entry["has_spoiler"] = true;
      if (item.isVideo()) {
        entry["supports_streaming"] = true;
        if (item.width) entry["width"] = *item.width;
        if (item.height) entry["height"] = *item.height;
        if (item.durationMs) {
          entry["duration"] = std::llround(static_cast<double>(*item.durationMs) / 1000.0);
        }
      }
      items.push_back(entry);
    }
    FormFields fields{{"chat_id", chatId_}};
    for (const Json fieldsOfMessage = options.messageFields();
         const auto& [key, value] : fieldsOfMessage.items()) {
      fields.emplace_back(key, telegramFieldText(value));
    }
    fields.emplace_back("media", items.dump());
    const std::string label = "Uploading " + std::to_string(media.size()) + " files as an album";
    context_.uploadingAll(label);
    const TolvaraResponse answer = context_.creating(
        label, [&] { return api_.multipartAnswer("sendMediaGroup", fields, parts); },
        CreateOptions{.uploads = true});
    const auto sent = api_.result("sendMediaGroup", answer);
    if (!sent || !sent->is_array() || sent->empty()) {
      throw AdapterException(
          context_.outcomeUnknownError("Telegram did not return the album messages"));
    }
    // Only the album's first message is kept: it stands for the whole album.
    return telegramMessageId(context_, sent->front());
  }

  std::optional<std::string> pin(const std::string& messageId, const TelegramSendOptions& options) {
    context_.progress("Pinning the post");
    Json body{{"chat_id", chatId_}, {"message_id", telegramMessageNumber(messageId)}};
    if (options.silent) body["disable_notification"] = true;
    try {
      (void)api_.postJson("pinChatMessage", body);
      return std::nullopt;
    } catch (const TelegramApiError& refused) {
      context_.log().warn("Telegram did not pin message " + messageId + ": " +
                          refused.description());
      const std::string right = account_.configString("chatType") == "channel"
                                    ? "\"Edit messages of others\""
                                    : "\"Pin messages\"";
      return "Posted, but Telegram did not pin it (" + refused.description() +
             "). The bot needs the " + right + " right to pin.";
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::logic_error&) {
      throw;
    } catch (const std::exception& failure) {
      // The token is in the request's address: it must not reach the log.
      context_.log().warn("Telegram pin failed: " +
                          chatUnexpected(failure, urlHost(settings_.apiHost), token_).message);
      return "Posted, but the pin did not go through: Telegram could not be reached. Pin it in "
             "Telegram.";
    }
  }

  void setToken(std::string token) { token_ = std::move(token); }
  const std::string& chatId() const { return chatId_; }

 private:
  std::optional<std::string> audioThumbnail(const MediaAttachment& media) {
    const auto cover = audioCover(media);
    if (!cover || !settings_.imageCodec) return std::nullopt;
    try {
      const std::string bytes = context_.readMedia(*cover);
      const ByteSpan span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      const auto jpeg = audioThumbnailJpegSync(span, kThumbnailMaxSide, kThumbnailMaxBytes,
                                               *settings_.imageCodec);
      if (!jpeg) throw std::runtime_error("the cover is no usable picture");
      return std::string(jpeg->begin(), jpeg->end());
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::logic_error&) {
      throw;
    } catch (const std::exception& failure) {
      context_.log().warn("Could not read the cover of " + media.fileName.value_or(media.id) +
                          ": " + safeDetails(failure.what()));
      return std::nullopt;
    }
  }

  AdapterContext& context_;
  const ConnectedAccount& account_;
  const TelegramApi& api_;
  const TelegramAdapterSettings& settings_;
  std::string chatId_;
  bool markdown_;
  std::optional<std::string> token_;
};

// One message of the post to send, given the id it replies to (the caller's choice).
using TelegramStep = std::function<std::string(const std::vector<std::string>& sent)>;

}  // namespace

bool telegramSendsSeparately(const PostVariant& variant) {
  return variant.media.size() > 1 &&
         variant.extraAs<std::string>("mediaGrouping").value_or("") == "separate";
}

std::vector<TelegramSectionMessage> telegramSectionMessages(const PostVariant& variant) {
  const std::size_t groupSize = telegramSendsSeparately(variant) ? 1 : kTelegramAlbumFiles;
  std::vector<TelegramSectionMessage> messages;
  for (const ParagraphSection& section : variant.paragraphSections()) {
    const std::string text = trimSpace(section.text);
    std::vector<std::vector<MediaAttachment>> groups;
    for (std::size_t i = 0; i < section.media.size(); i += groupSize) {
      const auto end = std::min(section.media.size(), i + groupSize);
      groups.emplace_back(section.media.begin() + static_cast<std::ptrdiff_t>(i),
                          section.media.begin() + static_cast<std::ptrdiff_t>(end));
    }
    std::string caption;
    if (!groups.empty() && !text.empty() &&
        TextCounter::utf16(text) <= static_cast<std::size_t>(kTelegramCaptionUnits)) {
      caption = text;
    } else {
      for (auto& piece : telegramTextMessages(text)) messages.push_back({std::move(piece), {}});
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      messages.push_back({g == 0 ? caption : std::string(), std::move(groups[g])});
    }
  }
  return messages;
}

std::optional<std::string> telegramMessageUrl(const ConnectedAccount& account,
                                              const std::string& messageId) {
  const auto username = chatText(lenient_json::at(account.config, "chatUsername"));
  if (username) {
    return std::string(kTelegramShortLinks) + "/" + percentEncode(*username) + "/" +
           percentEncode(messageId);
  }
  const std::string chat = account.configString("chatId");
  if (chat.starts_with("-100") && chat.size() > 4) {
    return std::string(kTelegramShortLinks) + "/c/" + percentEncode(chat.substr(4)) + "/" +
           percentEncode(messageId);
  }
  return std::nullopt;
}

bool telegramPlaysAudio(const MediaAttachment& media) {
  return !media.isLosslessAudio() &&
         (media.mimeType == "audio/mpeg" || media.mimeType == "audio/mp4");
}

std::string telegramTrackTitle(const MediaAttachment& media) {
  if (media.audioTags) {
    const std::string title = trimSpace(media.audioTags->title.value_or(""));
    if (!title.empty()) return title;
  }
  const std::string name = chatFileName(media);
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

PublishResult TelegramAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  const auto stored = secrets.find("bot_token");
  const std::optional<std::string> token =
      stored == secrets.end() ? std::nullopt : std::optional(stored->second);
  const std::string host = urlHost(settings_.apiHost);
  const auto describe = [&](const std::exception& failure) {
    if (auto settled = settledPublishError(failure)) return *settled;
    if (const auto* refused = dynamic_cast<const TelegramApiError*>(&failure)) {
      return refused->toPublishError();
    }
    return chatUnexpected(failure, host, token);
  };
  return chatPublishFrame("Telegram", context, describe, [&]() -> PublishResult {
    if (account.tier == PlatformTier::handoff) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::unsupported,
                       .message = "Hand-off accounts publish through the share page"});
    }
    if (!token || token->empty()) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::auth,
                       .message = "No Telegram bot token stored; reconnect the account"});
    }
    if (account.configString("chatId").empty()) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::configuration,
                       .message = "This Telegram account has no chat; reconnect it"});
    }
    if (variant.media.size() > kTelegramAlbumFiles) {
      throw AdapterException(PublishError{.kind = PublishErrorKind::validation,
                                          .message = "Telegram albums take at most 10 files"});
    }
    const TelegramApi api(context, *token, settings_.apiHost);
    TelegramSender sender(context, account, api, settings_);
    sender.setToken(*token);
    const TelegramSendOptions options = TelegramSendOptions::of(variant);
    std::vector<TelegramStep> steps;
    std::string logSuffix;

    if (variant.hasParagraphMedia()) {
      const std::vector<TelegramSectionMessage> messages = telegramSectionMessages(variant);
      std::optional<std::size_t> previewTarget;
      for (std::size_t i = 0; i < messages.size() && !previewTarget; ++i) {
        if (messages[i].media.empty() &&
            (options.previewUrl || telegramHasAddress(messages[i].text))) {
          previewTarget = i;
        }
      }
      for (std::size_t i = 0; i < messages.size(); ++i) {
        steps.push_back([&, i, message = messages[i], previewTarget,
                         n = messages.size()](const std::vector<std::string>&) {
          const std::optional<std::string> caption =
              message.text.empty() ? std::nullopt : std::optional(message.text);
          if (message.media.empty()) {
            const std::string label =
                n > 1 ? "Sending message " + std::to_string(i + 1) + " of " + std::to_string(n)
                      : "Sending message";
            return sender.sendText(label, message.text, std::nullopt,
                                   options.linkPreview(message.text, previewTarget == i), options);
          }
          const PostVariant group = variant.copyWith({.media = message.media});
          const TelegramSendOptions groupOptions = TelegramSendOptions::of(group);
          return message.media.size() == 1
                     ? sender.sendSingle(message.media.front(), caption, groupOptions, 0)
                     : sender.sendAlbum(message.media, caption, groupOptions);
        });
      }
      logSuffix = ", paragraph by paragraph";
    } else {
      std::vector<std::string> parts;
      for (const auto& part :
           variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text}) {
        if (!isBlank(part)) parts.push_back(part);
      }
      const bool captionFits =
          variant.hasMedia() && !parts.empty() &&
          TextCounter::utf16(parts.front()) <= static_cast<std::size_t>(kTelegramCaptionUnits);
      const std::optional<std::string> caption =
          captionFits ? std::optional(parts.front()) : std::nullopt;
      if (variant.hasMedia()) {
        if (options.separate) {
          for (std::size_t i = 0; i < variant.media.size(); ++i) {
            steps.push_back([&, i, caption](const std::vector<std::string>&) {
              return sender.sendSingle(variant.media[i], i == 0 ? caption : std::nullopt, options,
                                       i);
            });
          }
        } else if (variant.media.size() == 1) {
          steps.push_back([&, caption](const std::vector<std::string>&) {
            return sender.sendSingle(variant.media.front(), caption, options, 0);
          });
        } else {
          steps.push_back([&, caption](const std::vector<std::string>&) {
            return sender.sendAlbum(variant.media, caption, options);
          });
        }
      }
      const std::size_t firstText = captionFits ? 1 : 0;
      std::optional<std::size_t> previewTarget;
      if (options.previewUrl && firstText < parts.size()) {
        previewTarget = firstText;
      } else if (!options.previewUrl) {
        for (std::size_t i = 0; i < parts.size() && !previewTarget; ++i) {
          if (telegramHasAddress(parts[i])) previewTarget = i;
        }
      }
      const std::size_t mediaSteps = steps.size();
      for (std::size_t i = firstText; i < parts.size(); ++i) {
        steps.push_back([&, i, part = parts[i], previewTarget, mediaSteps, captionFits,
                         n = parts.size()](const std::vector<std::string>& sent) {
          // Each part answers the message before it; the first one answers the captioned media.
          std::optional<std::string> replyTo;
          if (sent.size() > mediaSteps) {
            replyTo = sent.back();
          } else if (captionFits && !sent.empty()) {
            replyTo = sent.front();
          }
          const std::string label =
              n > 1 ? "Sending part " + std::to_string(i + 1) + " of " + std::to_string(n)
                    : "Sending message";
          return sender.sendText(label, part, replyTo,
                                 options.linkPreview(part, previewTarget == i), options);
        });
      }
    }

    if (steps.empty()) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::validation, .message = "Nothing to post"});
    }
    std::vector<std::string> sent = variant.postedThreadIds;
    const auto wait = [&](std::chrono::microseconds duration) {
      context.wait(duration, settings_.sleeper);
    };
    PublishResult result = postThread(
        steps.size(), variant.postedThreadIds,
        ThreadSteps{
            .post = [&](std::size_t index, const std::optional<std::string>&) -> PostedPart {
              const auto once = [&] { return steps[index](sent); };
              const std::string id =
                  index == 0 ? once() : chatSendWithFloodWait(once, telegramFloodWait, wait);
              sent.push_back(id);
              return PostedPart{.id = id, .address = telegramMessageUrl(account, sent.front())};
            },
            .describe = [&](const std::exception& failure, std::size_t,
                            std::int64_t) { return describe(failure); },
            .addressOf =
                [&](const std::string& first) { return telegramMessageUrl(account, first); }},
        settings_.clock);
    if (!result.success) return result;
    context.log().info("Posted " + std::to_string(sent.size()) + " Telegram message(s) to " +
                       sender.chatId() + logSuffix);
    if (options.pin) result.notice = sender.pin(sent.front(), options);
    return result;
  });
}

}  // namespace tolvara
