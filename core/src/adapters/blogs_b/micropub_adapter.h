// The adapter of sites that speak Micropub and sign in with IndieAuth: a self-hosted IndieWeb
// site, WordPress with the IndieAuth and Micropub plugins, or a Micro.blog blog. Notes go out as
// forms (multipart when files ride along), articles as JSON h-entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/blogs_b/micropub_api.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

class MicropubAdapter : public PlatformAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

 protected:
  // A post is named by its web address.
  [[nodiscard]] bool usableRemoteId(std::string_view id) const override;
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  [[nodiscard]] PublishResult publishSteps(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context);
};

// The client id a loopback redirect stands for ("http://127.0.0.1:<port>/"); nothing for any
// other redirect.
[[nodiscard]] std::optional<std::string> micropubLoopbackClientId(const std::string& redirect);

}  // namespace tolvara
