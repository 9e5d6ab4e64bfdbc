// The Inkbunny adapter: a username-and-password sign-in that keeps only the session id, then
// per post one upload of every file into a new submission and one edit that fills it in; or a
// hand-off to the site's upload wizard.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/art/inkbunny_api.h"
#include "adapters/art/inkbunny_descriptor.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

struct InkbunnyAdapterSettings {
  InkbunnyHosts hosts{};
};

class InkbunnyAdapter : public PlatformAdapter {
 public:
  InkbunnyAdapter();
  explicit InkbunnyAdapter(InkbunnyAdapterSettings settings);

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

  // The fields of the edit that turns the uploaded files into the post's submission.
  [[nodiscard]] static FormFields editForm(const std::string& sid, const std::string& submissionId,
                                           const PostVariant& variant);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  // A failure of a step that reached Inkbunny, worded for `contextText`.
  [[nodiscard]] PublishError stepError(const std::exception& failure,
                                       const std::string& contextText,
                                       const ConnectedAccount& account,
                                       AdapterContext& context) const;

  InkbunnyAdapterSettings settings_;
};

}  // namespace tolvara
