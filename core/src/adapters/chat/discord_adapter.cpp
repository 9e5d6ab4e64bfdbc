#include "adapters/chat/discord_adapter.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_common.h"
#include "adapters/chat/discord_descriptor.h"
#include "adapters/chat/discord_messages.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "adapters/thread_posting.h"
#include "audio/audio_file_name.h"
#include "model/post_variant.h"
#include "text/rules_validator.h"
#include "text/text_counter.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/byte_size_text.h"
#include "util/cancellation_signal.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::int64_t kDiscordMessageBytes = 26214400;
constexpr std::size_t kDiscordAltUnits = 1024;
constexpr const char* kDiscordContentHost = "https://cdn.discordapp.com";

std::string discordFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

AdapterException discordFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(PublishError{.kind = kind, .message = std::move(message)});
}

bool discordOption(const PostVariant& variant, const char* id) {
  return variant.extraAs<bool>(id).value_or(false);
}

std::string discordPartLabel(std::size_t index, std::size_t total) {
  return total > 1 ? "Sending part " + std::to_string(index + 1) + " of " + std::to_string(total)
                   : "Sending message";
}

std::vector<std::string> discordMessageTexts(const PostVariant& variant) {
  if (variant.isThread()) return variant.threadParts;
  return {variant.text};
}

}  // namespace

struct DiscordAdapter::Attempt {
  AdapterContext& context;
  const PostVariant& variant;
  const ConnectedAccount& account;
  DiscordWebhook webhook;
  std::vector<std::string> texts{};
  std::vector<std::vector<MediaAttachment>> files{};
  std::optional<std::size_t> mentionIndex{};
  bool forum = false;
  std::optional<std::string> threadId{};
  std::optional<std::string> channel{};  // of the link
  std::vector<std::string> sent{};       // every live message, earlier attempts' first
};

DiscordAdapter::DiscordAdapter() : DiscordAdapter(DiscordAdapterSettings{}) {}

DiscordAdapter::DiscordAdapter(DiscordAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor DiscordAdapter::makeDescriptor() const {
  return discordDescriptor();
}

std::vector<ConnectSpec> DiscordAdapter::connectSpecs() const {
  return discordConnectSpecs();
}

SignInPolicy DiscordAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::discord(account);
}

ConnectResult DiscordAdapter::connect(PlatformTier, const FormValues& values,
                                      AdapterContext& context) {
  const DiscordWebhook webhook =
      DiscordWebhook::parse(discordFormValue(values, "webhook_url"), settings_.apiHost);
  const std::string username = trimSpace(discordFormValue(values, "username"));
  const std::string lower = asciiLower(username);
  if (TextCounter::utf16(username) > 80 || lower.find("clyde") != std::string::npos ||
      lower.find("discord") != std::string::npos) {
    throw ConnectException(
        "\"Post as\" must be at most 80 characters and may not contain \"discord\" or \"clyde\".",
        "username");
  }
  context.progress("Checking the webhook");
  const std::string host = urlHost(kDiscordHost);
  TolvaraResponse response;
  try {
    response = context.http().get(webhook.url(settings_.apiHost), {.throwOnError = false});
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception&) {
    throw ConnectException("Could not reach " + host + ". Check your internet connection.");
  }
  const int status = response.statusCode;
  if (status == 401 || status == 404) {
    throw ConnectException(
        "Discord does not know this webhook (deleted, or the URL is incomplete). Copy the URL "
        "again.",
        "webhook_url");
  }
  if (status == 429) {
    throw ConnectException("Discord is rate limiting this network. Wait a minute and try again.");
  }
  if (status < 200 || status > 299) {
    throw ConnectException("Discord answered HTTP " + std::to_string(status) +
                           " while checking the webhook.");
  }
  const Json answer = response.jsonMap();
  const auto channelId = chatId(lenient_json::at(answer, "channel_id"));
  if (chatId(lenient_json::at(answer, "id")) != webhook.id || !channelId) {
    throw ConnectException("Discord answered, but not with this webhook.", "webhook_url");
  }
  if (lenient_json::at(answer, "type") != nullptr &&
      lenient_json::integer(lenient_json::at(answer, "type")) != 1) {
    throw ConnectException(
        "This is not an incoming webhook. Create one under Integrations > Webhooks.",
        "webhook_url");
  }
  const std::string name = chatText(lenient_json::at(answer, "name")).value_or("Webhook");
  const auto guildId = chatId(lenient_json::at(answer, "guild_id"));
  const auto avatar = chatText(lenient_json::at(answer, "avatar"));
  const bool forum = asciiLower(trimSpace(discordFormValue(values, "forum"))) == "true";

  ConnectedAccount account;
  account.id = "discord:" + webhook.id;
  account.platformId = "discord";
  account.tier = PlatformTier::openApi;
  account.displayName = name + " (Discord webhook)";
  account.handle = username.empty() ? name : username;
  if (avatar) {
    account.avatarUrl =
        std::string(kDiscordContentHost) + "/avatars/" + webhook.id + "/" + *avatar + ".png";
  }
  if (guildId) {
    account.profileUrl = std::string(kDiscordHost) + "/channels/" + *guildId + "/" + *channelId;
  }
  account.createdAt = settings_.clock();
  Json config = Json::object();
  config["webhookId"] = webhook.id;
  config["webhookName"] = name;
  config["channelId"] = *channelId;
  if (guildId) config["guildId"] = *guildId;
  if (webhook.threadId) config["threadId"] = *webhook.threadId;
  if (!username.empty()) config["username"] = username;
  config["forum"] = forum;
  account.config = config;
  return ConnectResult{.account = account,
                       .secrets = {{"webhook_url", webhook.url(settings_.apiHost)}}};
}

std::vector<ValidationIssue> DiscordAdapter::validate(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  std::vector<ValidationIssue> issues =
      RulesValidator::validate(variant, accountDescriptor(account, own), account.tier);
  if (variant.media.size() > kDiscordFilesPerMessage) {
    issues.push_back(ValidationIssue::error(
        "media.too_many",
        std::to_string(variant.media.size()) + " files; Discord allows 10 per message", "media"));
  }
  std::int64_t largest = 0;
  for (const DiscordMessage& message : discordMessages(variant)) {
    std::int64_t total = 0;
    for (const auto& file : message.files) total += file.sizeBytes;
    largest = std::max(largest, total);
  }
  if (largest > kDiscordMessageBytes) {
    issues.push_back(ValidationIssue::error(
        "media.total_too_large",
        "Files add up to " + fixedMegabytes(largest) + " MB; Discord takes 25 MB per message",
        "media"));
  }
  for (const auto& media : variant.media) {
    if (TextCounter::utf16(media.altText.value_or("")) > kDiscordAltUnits) {
      issues.push_back(ValidationIssue::warning(
          "media.alt_too_long", "Alt text longer than 1024 characters will be shortened", "media"));
      break;
    }
  }
  const Json* forum = lenient_json::at(account.config, "forum");
  if (forum != nullptr && forum->is_boolean() && forum->get<bool>() &&
      isBlank(variant.title.value_or(""))) {
    issues.push_back(ValidationIssue::info(
        "title.forum", "Forum post title: the first line of the text will be used", "title"));
  }
  if (discordOption(variant, "mentionEveryone")) {
    bool mentions = false;
    for (const auto& text : discordMessageTexts(variant)) {
      mentions = mentions || discordMentionsEveryone(text);
    }
    issues.push_back(ValidationIssue::info(
        "mention.everyone",
        mentions ? "Your @everyone or @here notifies the channel"
                 : "Starts with @everyone, which notifies everyone in the channel",
        "text"));
  }
  return issues;
}

ProgressShape DiscordAdapter::progressShape(const PostVariant& variant) const {
  if (!variant.hasParagraphMedia())
    return ProgressShape::forVariant(variant, ProgressFamily::direct);
  return ProgressShape::forVariant(variant, ProgressFamily::direct, true,
                                   static_cast<std::int64_t>(discordMessages(variant).size()));
}

PublishResult DiscordAdapter::publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets, AdapterContext& context) {
  const auto stored = secrets.find("webhook_url");
  const std::optional<std::string> secret =
      stored == secrets.end() ? std::nullopt : discordTokenIn(stored->second);
  const std::string host = urlHost(kDiscordHost);
  return chatPublishFrame(
      "Discord", context,
      [&](const std::exception& failure) { return chatUnexpected(failure, host, secret); },
      [&]() -> PublishResult {
        if (stored == secrets.end() || stored->second.empty()) {
          throw discordFailure(PublishErrorKind::auth,
                               "No Discord webhook URL stored; reconnect the account");
        }
        std::optional<DiscordWebhook> webhook;
        try {
          webhook = DiscordWebhook::parse(stored->second, settings_.apiHost);
        } catch (const ConnectException&) {
          throw discordFailure(PublishErrorKind::auth,
                               "The stored Discord webhook URL is invalid; reconnect");
        }
        if (variant.media.size() > kDiscordFilesPerMessage) {
          throw discordFailure(PublishErrorKind::validation,
                               "Discord takes at most 10 files per message");
        }
        Attempt attempt{
            .context = context, .variant = variant, .account = account, .webhook = *webhook};
        for (auto& message : discordMessages(variant)) {
          attempt.texts.push_back(std::move(message.text));
          attempt.files.push_back(std::move(message.files));
        }
        if (discordOption(variant, "mentionEveryone")) {
          for (std::size_t i = 0; i < attempt.texts.size() && !attempt.mentionIndex; ++i) {
            if (discordMentionsEveryone(attempt.texts[i])) attempt.mentionIndex = i;
          }
          if (!attempt.mentionIndex) {
            const std::vector<std::string> opened = discordWithEveryone(attempt.texts.front());
            const std::vector<MediaAttachment> firstFiles = attempt.files.front();
            attempt.texts.erase(attempt.texts.begin());
            attempt.files.erase(attempt.files.begin());
            attempt.texts.insert(attempt.texts.begin(), opened.begin(), opened.end());
            std::vector<std::vector<MediaAttachment>> openedFiles(opened.size());
            // Split paragraph text keeps its files after its last piece; a plain post keeps
            // them on the message that opens it.
            openedFiles[variant.hasParagraphMedia() ? opened.size() - 1 : 0] = firstFiles;
            attempt.files.insert(attempt.files.begin(), openedFiles.begin(), openedFiles.end());
            attempt.mentionIndex = 0;
          }
        }
        const Json* forum = lenient_json::at(account.config, "forum");
        attempt.forum = forum != nullptr && forum->is_boolean() && forum->get<bool>();
        attempt.threadId = chatText(lenient_json::at(account.config, "threadId"));
        attempt.sent = variant.postedThreadIds;
        if (!attempt.sent.empty()) {
          // A forum post's channel has the id of the message that opened it.
          if (attempt.forum && !attempt.threadId) attempt.threadId = attempt.sent.front();
          attempt.channel = attempt.threadId
                                ? attempt.threadId
                                : chatText(lenient_json::at(account.config, "channelId"));
        }
        return send(attempt);
      });
}

namespace {

// The id of a sent message; one that cannot be used leaves the message unconfirmed.
std::optional<std::string> discordMessageId(const AdapterContext& context, const Json& answer) {
  const auto id = chatId(lenient_json::at(answer, "id"));
  if (id && !checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
  return id;
}

std::string discordMessageLink(const std::string& guild, const std::string& channel,
                               const std::string& message) {
  return std::string(kDiscordHost) + "/channels/" + percentEncode(guild) + "/" +
         percentEncode(channel) + "/" + percentEncode(message);
}

}  // namespace

PublishResult DiscordAdapter::send(Attempt& attempt) {
  AdapterContext& context = attempt.context;
  const std::optional<std::string> secret = attempt.webhook.token;
  const std::string host = urlHost(kDiscordHost);
  const auto floodWait =
      [](const std::exception& failure) -> std::optional<std::chrono::microseconds> {
    const auto* refused = dynamic_cast<const AdapterException*>(&failure);
    if (refused == nullptr || refused->error().statusCode != 429) return std::nullopt;
    return refused->error().retryAfter.value_or(std::chrono::seconds(1));
  };
  const auto wait = [&](std::chrono::microseconds duration) {
    context.wait(duration, settings_.sleeper);
  };
  return postThread(
      attempt.texts.size(), attempt.variant.postedThreadIds,
      ThreadSteps{.post = [&](std::size_t index, const std::optional<std::string>&) -> PostedPart {
                    const Json answer =
                        index == 0 ? execute(attempt, index)
                                   : chatSendWithFloodWait([&] { return execute(attempt, index); },
                                                           floodWait, wait);
                    const auto id = discordMessageId(context, answer);
                    // Discord accepted the message: it may be in the channel, so only the
                    // user can tell.
                    if (!id) {
                      throw AdapterException(
                          context.outcomeUnknownError("Discord did not return a message id"));
                    }
                    const auto channelId = serverIdAt(answer, "channel_id");
                    if (attempt.sent.empty()) {
                      attempt.channel =
                          channelId
                              ? channelId
                              : chatText(lenient_json::at(attempt.account.config, "channelId"));
                    }
                    if (attempt.forum && !attempt.threadId) attempt.threadId = channelId;
                    attempt.sent.push_back(*id);
                    const auto guild =
                        chatText(lenient_json::at(attempt.account.config, "guildId"));
                    std::optional<std::string> link;
                    if (guild && attempt.channel) {
                      link = discordMessageLink(*guild, *attempt.channel, attempt.sent.front());
                    }
                    return PostedPart{.id = *id, .address = link};
                  },
                  .describe =
                      [&](const std::exception& failure, std::size_t, std::int64_t) {
                        if (auto settled = settledPublishError(failure)) return *settled;
                        return chatUnexpected(failure, host, secret);
                      }},
      settings_.clock);
}

Json DiscordAdapter::execute(Attempt& attempt, std::size_t index) {
  AdapterContext& context = attempt.context;
  const std::size_t total = attempt.texts.size();
  const std::string label = discordPartLabel(index, total);
  context.progress(label);
  Json payload = Json::object();
  if (!attempt.texts[index].empty()) payload["content"] = attempt.texts[index];
  if (auto username = chatText(lenient_json::at(attempt.account.config, "username"))) {
    payload["username"] = *username;
  }
  payload["allowed_mentions"] = {
      {"parse", attempt.mentionIndex == index ? Json::array({"everyone"}) : Json::array()}};
  if (discordOption(attempt.variant, "disableLinkPreview")) payload["flags"] = 4;
  if (attempt.forum && index == 0 && !attempt.threadId) {
    payload["thread_name"] = discordThreadName(attempt.variant);
  }
  QueryParameters query{{"wait", "true"}};
  if (attempt.threadId) query.emplace_back("thread_id", *attempt.threadId);
  const std::string address = attempt.webhook.url(settings_.apiHost) + "?" + encodeQuery(query);

  const std::vector<MediaAttachment>& files = attempt.files[index];
  TolvaraResponse response;
  if (files.empty()) {
    response = context.creating(
        label, [&] { return context.http().postJson(address, payload, {.throwOnError = false}); });
  } else {
    std::vector<HttpFilePart> parts;
    Json attachments = Json::array();
    for (std::size_t j = 0; j < files.size(); ++j) {
      const MediaAttachment& media = files[j];
      context.progress("Reading " + std::string(media.noun()) + " " + std::to_string(j + 1) +
                       " of " + std::to_string(files.size()));
      std::string name = audioTaggedFileName(media).value_or(chatFileName(media));
      if (attempt.variant.sensitive) name = "SPOILER_" + name;
      const MediaFile file = context.mediaFile(media);
      parts.push_back(HttpFilePart{.field = "files[" + std::to_string(j) + "]",
                                   .filename = name,
                                   .contentType = media.mimeType,
                                   .file = file.path});
      std::string description = trimSpace(media.altText.value_or(""));
      if (description.empty() && media.isAudio() && media.audioTags) {
        description = media.audioTags->artistAndTitle().value_or("");
      }
      Json entry{{"id", j}, {"filename", name}};
      if (!description.empty())
        entry["description"] = firstUtf16Units(description, kDiscordAltUnits);
      attachments.push_back(entry);
    }
    Json withFiles = payload;
    withFiles["attachments"] = attachments;
    const std::string upload =
        "Uploading " + std::to_string(files.size()) + " file" + (files.size() == 1 ? "" : "s");
    context.uploadingAll(upload);
    response = context.creating(
        upload,
        [&] {
          return context.http().multipart(address, {.fields = {{"payload_json", withFiles.dump()}},
                                                    .files = parts,
                                                    .throwOnError = false});
        },
        CreateOptions{.uploads = true});
  }
  if (response.statusCode >= 200 && response.statusCode <= 299) {
    Json answer = response.jsonMap();
    // Discord accepted the message: it may be in the channel, so only the user can tell.
    if (answer.empty()) {
      throw AdapterException(context.outcomeUnknownError("Discord returned no message"));
    }
    return answer;
  }
  const std::string where =
      total > 1 ? "Discord part " + std::to_string(index + 1) + "/" + std::to_string(total)
                : "Discord";
  throw AdapterException(discordError(response, where, settings_.clock));
}

}  // namespace tolvara
