// The X adapter: sign-in with the user's own developer app (pasted OAuth 1.0a keys or OAuth 2.0
// with PKCE) or hand-off, checks, and publishing of posts, threads with media (resumable after a
// break) and Articles; it learns per account whether X takes up to 20 media in one post.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"
#include "adapters/x/x_api.h"
#include "auth/oauth2_client.h"
#include "util/clock.h"

namespace tolvara {

struct XAdapterSettings {
  XHosts hosts{};
  Clock clock = systemClock;
  // Replaces the timer of processing waits (tests move a manual clock instead).
  std::function<void(std::chrono::microseconds)> sleeper{};
  // The redirect address of a browser sign-in; default: the loopback relay.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
};

class XAdapter : public PlatformAdapter {
 public:
  XAdapter();
  explicit XAdapter(XAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<SubscriptionPlans> subscriptionPlansFor(
      PlatformTier tier) const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;

  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<std::string> readSubscriptionTier(const ConnectedAccount& account,
                                                                const AccountSecrets& secrets,
                                                                AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<bool> rotatesRefreshTokensFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

  // The post's address on X.
  [[nodiscard]] std::string urlOf(const std::string& id, const ConnectedAccount& account) const;
  [[nodiscard]] OAuth2Client oauthClient(const std::string& clientId,
                                         const std::string& clientSecret) const;

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  struct Attempt;

  // The account's description (its plan, its media capacity) made from `base`.
  [[nodiscard]] PlatformDescriptor descriptorFrom(const PlatformDescriptor& base,
                                                  const ConnectedAccount& account) const;
  [[nodiscard]] XApi clientFor(const ConnectedAccount& account, const AccountSecrets& secrets,
                               AdapterContext& context) const;
  [[nodiscard]] PublishResult publishThread(Attempt& attempt, const PostVariant& variant,
                                            bool replanned);
  [[nodiscard]] PublishResult publishArticle(Attempt& attempt, const PostVariant& variant);
  [[nodiscard]] std::vector<std::string> upload(Attempt& attempt,
                                                const std::vector<MediaAttachment>& media);
  ConnectedAccount learn(Attempt& attempt, bool accepted);
  // X's wording of a failure it answered or a transport failure; nothing for any other.
  [[nodiscard]] std::optional<PublishError> threadError(const std::exception& failure) const;
  [[nodiscard]] ConnectResult connectWithKeys(const OAuth1Credentials& keys,
                                              AdapterContext& context);
  [[nodiscard]] ConnectResult connectWithBrowser(const std::string& clientId,
                                                 const std::string& clientSecret,
                                                 AdapterContext& context);
  [[nodiscard]] ConnectResult accountFor(const XUser& user, Json config,
                                         AccountSecrets secrets) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  XAdapterSettings settings_;
};

}  // namespace tolvara
