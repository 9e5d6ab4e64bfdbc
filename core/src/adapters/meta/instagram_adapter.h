// Instagram professional accounts through the Instagram API with Instagram login (a pasted
// dashboard token, or a browser sign-in), or hand-off for any account. Photos, Reels,
// carousels and stories: each file goes to the user's media host, Instagram pulls it into a
// container, and the container is published once it is processed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/meta/graph.h"
#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

struct InstagramSettings {
  MetaHosts hosts{};
  Clock clock = systemClock;
  // Replaces the timer of status polls (tests move a manual clock instead).
  std::function<void(std::chrono::microseconds)> sleeper{};
};

// The error of an Instagram answer; `context` names what was being done.
[[nodiscard]] PublishError instagramHttpFailure(const HttpFailure& failure,
                                                const std::optional<std::string>& context = {},
                                                const Clock& clock = systemClock);
// A container that ended in an error state.
[[nodiscard]] PublishError instagramContainerError(const std::optional<std::string>& status);

class InstagramAdapter : public PlatformAdapter {
 public:
  InstagramAdapter();
  explicit InstagramAdapter(InstagramSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> renewSignInNow(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  // A story takes any shape; the feed keeps to 4:5 to 1.91:1.
  [[nodiscard]] PhotoFit photoFitFor(const ConnectedAccount& account,
                                     const PostVariant& variant) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;

  // The code of the address the browser landed on; refuses one without the state sent.
  [[nodiscard]] static std::string extractCode(const std::string& landed,
                                               const std::string& expectedState);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  struct Api;
  [[nodiscard]] std::vector<ValidationIssue> check(const PostVariant& variant,
                                                   const ConnectedAccount& account) const;
  [[nodiscard]] std::string webRoot() const { return settings_.hosts.instagramWeb + "/"; }
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  InstagramSettings settings_;
};

}  // namespace tolvara
