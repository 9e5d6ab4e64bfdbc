// Posts into one Telegram channel or group through the user's own bot, or hands the post to
// Telegram's share page. This file holds the account side (sign-in with the bot's rights
// checked, checks, options, hand-off); telegram_sending.cpp holds publishing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/chat/telegram_api.h"
#include "adapters/platform_adapter.h"
#include "audio/image_codec.h"
#include "model/post_variant.h"
#include "util/clock.h"

namespace tolvara {

struct TelegramAdapterSettings {
  // Where the Bot API is; tests point it at a local server.
  std::string apiHost = std::string(kTelegramApiHost);
  Clock clock = systemClock;
  // Replaces the context's timer for flood waits (tests observe them instead of sleeping).
  std::function<void(std::chrono::microseconds)> sleeper{};
  // Makes sound covers into thumbnails; without one, sound files go without a thumbnail.
  std::shared_ptr<const ImageCodec> imageCodec{};
};

// One message of a post whose media are placed between its paragraphs.
struct TelegramSectionMessage {
  std::string text;  // may be empty
  std::vector<MediaAttachment> media;

  bool operator==(const TelegramSectionMessage&) const = default;
};

// "@name" or a numeric id; a ConnectException on "chat" for anything else (invite links too).
[[nodiscard]] std::string normalizeTelegramChat(std::string_view typed);
// Channels and basic groups have no topics; only supergroups can.
[[nodiscard]] bool telegramHasNoTopics(const ConnectedAccount& account);
[[nodiscard]] bool telegramSendsSeparately(const PostVariant& variant);
[[nodiscard]] std::vector<TelegramSectionMessage> telegramSectionMessages(
    const PostVariant& variant);
[[nodiscard]] std::optional<std::string> telegramMessageUrl(const ConnectedAccount& account,
                                                            const std::string& messageId);
// MP3 and M4A that are not lossless play in the chat; other sound goes as a document.
[[nodiscard]] bool telegramPlaysAudio(const MediaAttachment& media);
[[nodiscard]] std::string telegramTrackTitle(const MediaAttachment& media);

class TelegramAdapter : public PlatformAdapter {
 public:
  TelegramAdapter();
  explicit TelegramAdapter(TelegramAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<PostOption> postOptionsFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  TelegramAdapterSettings settings_;
};

}  // namespace tolvara
