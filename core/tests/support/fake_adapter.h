// A network adapter for tests: a fixed descriptor, and publishing, renewal and hand-off
// answered by functions the test sets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/platform_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara::testing {

class FakeAdapter : public PlatformAdapter {
 public:
  explicit FakeAdapter(std::string id, std::string displayName = "") {
    descriptor_.id = id;
    descriptor_.displayName = displayName.empty() ? id : displayName;
    descriptor_.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  }

  PlatformDescriptor descriptor_;
  std::vector<ConnectSpec> specs{ConnectSpec{.tier = PlatformTier::openApi}};
  std::function<PublishResult(const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                              AdapterContext&)>
      onPublish;
  std::function<std::optional<AccountSecrets>(const ConnectedAccount&, const AccountSecrets&)>
      onRefresh;
  std::function<std::optional<HandoffPlan>(const PostVariant&)> onHandoff;
  std::function<std::vector<ValidationIssue>(const PostVariant&)> onValidate;
  std::function<void(const PublishResult&)> onCancelScheduled;
  std::function<bool(const AccountSecrets&, Timestamp)> onRenewsEarly;
  bool rotates = false;
  bool resumes = false;
  std::vector<PostVariant> published;  // every variant handed to publish, in order

  const PlatformDescriptor& descriptor() const override { return descriptor_; }
  std::vector<ConnectSpec> connectSpecs() const override { return specs; }
  std::function<ConnectResult(PlatformTier, const FormValues&)> onConnect;
  std::vector<std::string> disconnected;  // account ids given to disconnect

  ConnectResult connect(PlatformTier tier, const FormValues& values, AdapterContext&) override {
    return onConnect ? onConnect(tier, values) : ConnectResult{};
  }
  void disconnect(const ConnectedAccount& account, const AccountSecrets&,
                  AdapterContext&) override {
    disconnected.push_back(account.id);
  }
  PublishResult publishPost(const PostVariant& variant, const ConnectedAccount& account,
                            const AccountSecrets& secrets, AdapterContext& context) override {
    published.push_back(variant);
    if (onPublish) return onPublish(variant, account, secrets, context);
    return context.creating("Posting", [&] {
      return PublishResult::ok("id-" + std::to_string(published.size()), {}, context.clock());
    });
  }
  std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                               const AccountSecrets& secrets,
                                               AdapterContext& context) override {
    if (onRefresh) return onRefresh(account, secrets);
    return PlatformAdapter::refreshSecrets(account, secrets, context);
  }
  std::optional<HandoffPlan> buildHandoff(const PostVariant& variant,
                                          const ConnectedAccount&) const override {
    if (onHandoff) return onHandoff(variant);
    return std::nullopt;
  }
  std::vector<ValidationIssue> validate(const PostVariant& variant,
                                        const ConnectedAccount& account) const override {
    (void)account;
    return onValidate ? onValidate(variant) : std::vector<ValidationIssue>{};
  }
  void cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                      const AccountSecrets& secrets, AdapterContext& context) override {
    if (onCancelScheduled) return onCancelScheduled(held);
    PlatformAdapter::cancelHeldPost(held, account, secrets, context);
  }
  bool renewsEarly(const ConnectedAccount& account, const AccountSecrets& secrets,
                   Timestamp now) const override {
    if (onRenewsEarly) return onRenewsEarly(secrets, now);
    return PlatformAdapter::renewsEarly(account, secrets, now);
  }
  std::optional<bool> rotatesRefreshTokensFor(const ConnectedAccount&) const override {
    return rotates;
  }
  bool resumesThreads() const override { return resumes; }
};

}  // namespace tolvara::testing
