// The Dribbble adapter: a hand-off to Dribbble's uploader (which the browser extension can fill),
// or the user's own Dribbble app (OAuth 2 with its client secret) creating one shot from one
// image of exactly 800 x 600 or 400 x 300 pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/art/dribbble_api.h"
#include "adapters/art/dribbble_descriptor.h"
#include "adapters/platform_adapter.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"

namespace tolvara {

struct DribbbleAdapterSettings {
  DribbbleHosts hosts{};
};

class DribbbleAdapter : public PlatformAdapter {
 public:
  DribbbleAdapter();
  explicit DribbbleAdapter(DribbbleAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] std::string oauthMessage(const OAuthException& error,
                                         const std::string& redirect) const;

  DribbbleAdapterSettings settings_;
};

}  // namespace tolvara
