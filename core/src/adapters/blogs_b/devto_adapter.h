// The adapter of DEV and the other Forem communities: articles through the REST API with the
// user's personal API key, pictures placed on the user's media host first, and the editor
// hand-off with the article prefilled.
#pragma once

#include <string>
#include <vector>

#include "adapters/platform_adapter.h"
#include "http/http_failure.h"

namespace tolvara {

class DevtoAdapter : public PlatformAdapter {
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

  // The tags DEV receives: cleaned, at most 30 UTF-16 units, distinct, at most 4.
  [[nodiscard]] static std::vector<std::string> sendableTags(const std::vector<std::string>& tags);
  // Lower case, letters and digits only.
  [[nodiscard]] static std::string cleanTag(const std::string& tag);
  // The Markdown with front matter that DEV's editor is opened with.
  [[nodiscard]] static std::string prefillMarkdown(const PostVariant& variant);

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

// DEV's error answers as the error the user reads.
[[nodiscard]] PublishError devtoError(const HttpFailure& failure);

}  // namespace tolvara
