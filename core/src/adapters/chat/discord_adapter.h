// Posts into one Discord channel (or forum) through an incoming webhook: the account is the
// webhook, its address the only secret. Long posts become several messages; a failure half-way
// keeps what is live and a retry goes on after it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "adapters/chat/discord_webhook.h"
#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

struct DiscordAdapterSettings {
  // Where the webhook API is; tests point it at a local server.
  std::string apiHost = std::string(kDiscordHost);
  Clock clock = systemClock;
  // Replaces the context's timer for flood waits (tests observe them instead of sleeping).
  std::function<void(std::chrono::microseconds)> sleeper{};
};

class DiscordAdapter : public PlatformAdapter {
 public:
  DiscordAdapter();
  explicit DiscordAdapter(DiscordAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  struct Attempt;
  [[nodiscard]] PublishResult send(Attempt& attempt);
  [[nodiscard]] Json execute(Attempt& attempt, std::size_t index);

  DiscordAdapterSettings settings_;
};

}  // namespace tolvara
