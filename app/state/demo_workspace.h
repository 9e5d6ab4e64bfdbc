// The demo workspace: every network adapter wrapped in a DemoAdapter that imitates connecting
// and publishing without any network, and the seeded accounts, posts, usage counts and
// sign-in records a person can try the application with. Nothing of it reaches a network, the
// keychain or the user's own files.
#pragma once

#include <memory>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

class AccountRepository;
class MediaLibrary;
class PostRepository;
class QuotaRepository;
class SignInStatusStore;

class DemoAdapter : public PlatformAdapter {
 public:
  explicit DemoAdapter(std::shared_ptr<PlatformAdapter> real);

  [[nodiscard]] const PlatformDescriptor& descriptor() const override;
  [[nodiscard]] std::string id() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] std::vector<PostOption> postOptionsFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  [[nodiscard]] PhotoFit photoFitFor(const ConnectedAccount& account,
                                     const PostVariant& variant) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<SubscriptionPlans> subscriptionPlansFor(
      PlatformTier tier) const override;
  [[nodiscard]] std::optional<SubscriptionTier> subscriptionTierOf(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<std::string> legacySubscriptionTierId(
      const ConnectedAccount& account) const override;
  [[nodiscard]] ConnectedAccount withSubscriptionTier(
      const ConnectedAccount& account, const std::string& tierId,
      std::optional<Timestamp> at = std::nullopt,
      SubscriptionSource source = SubscriptionSource::chosen) const override;
  [[nodiscard]] bool supportsStories(const ConnectedAccount& account) const override;

  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  void cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                      const AccountSecrets& secrets, AdapterContext& context) override;

  [[nodiscard]] const std::shared_ptr<PlatformAdapter>& real() const { return real_; }

 private:
  std::shared_ptr<PlatformAdapter> real_;
};

// A DemoAdapter for every adapter of the registry, in its order.
[[nodiscard]] std::shared_ptr<AdapterRegistry> demoRegistry(const AdapterRegistry& builtin);

// Fills the demo workspace: three pictures, eleven accounts, five posts, usage counts.
void seedDemo(AccountRepository& accounts, MediaLibrary& media, PostRepository& posts,
              QuotaRepository& quota, const AdapterRegistry& registry);
// A sign-in record for every account.
void seedDemoSignIns(AccountRepository& accounts, const AdapterRegistry& registry,
                     SignInStatusStore& statuses);

}  // namespace tolvara
