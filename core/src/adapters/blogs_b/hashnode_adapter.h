// The adapter of Hashnode blogs: articles through the GraphQL API with a Personal Access Token,
// pictures through Hashnode's presigned uploads, and the paste-it-yourself hand-off.
#pragma once

#include <string>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

class HashnodeApi;

class HashnodeAdapter : public PlatformAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The tag objects sent with a post: {"slug", "name"}, distinct slugs, at most 15.
  [[nodiscard]] static Json tagObjects(const std::vector<std::string>& tags);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  [[nodiscard]] PublishResult publishSteps(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context);
};

}  // namespace tolvara
