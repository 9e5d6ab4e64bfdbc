// The TikTok adapter: one video (uploaded in chunks read from disk) or 1 to 35 photos (pulled by
// TikTok from the user's media host) per post, through the user's own TikTok developer app, or
// handed to TikTok's app or upload page.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"
#include "adapters/tiktok/tiktok_api.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara {

struct TikTokAdapterSettings {
  TikTokHosts hosts{};
  Clock clock = systemClock;
  // Replaces the timer of the status polls (tests move a clock instead).
  std::function<void(std::chrono::microseconds)> sleeper{};
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
};

class TikTokAdapter : public PlatformAdapter {
 public:
  static constexpr std::chrono::seconds kPollInterval{5};
  static constexpr int kMaxPolls = 60;

  TikTokAdapter();
  explicit TikTokAdapter(TikTokAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] bool renewsEarly(const ConnectedAccount& account, const AccountSecrets& secrets,
                                 Timestamp now) const override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  [[nodiscard]] static bool isDraft(const PostVariant& variant);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  struct Creator;
  struct Status;

  [[nodiscard]] PublishResult publishVideo(const PostVariant& variant, const MediaAttachment& video,
                                           const std::string& token,
                                           const std::optional<Creator>& creator,
                                           AdapterContext& context) const;
  [[nodiscard]] PublishResult publishPhotos(const PostVariant& variant,
                                            const std::vector<MediaAttachment>& photos,
                                            const std::string& token,
                                            const std::optional<Creator>& creator,
                                            AdapterContext& context) const;
  [[nodiscard]] Status poll(const std::string& publishId, const std::string& token,
                            AdapterContext& context) const;
  [[nodiscard]] PublishResult resultOf(const std::string& publishId, const Status& status,
                                       const std::optional<Creator>& creator,
                                       const std::string& kind) const;

  TikTokAdapterSettings settings_;
};

}  // namespace tolvara
