// Odysee: hand-off, or automatic uploads through the LBRY desktop app on this computer, whose
// daemon publishes the file into the user's wallet and channel.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

struct OdyseeAdapterSettings {
  std::chrono::milliseconds callTimeout = std::chrono::seconds(20);
  // The daemon answers a blocking publish only once the claim is made.
  std::chrono::milliseconds publishTimeout = std::chrono::minutes(30);
};

class OdyseeAdapter : public PlatformAdapter {
 public:
  OdyseeAdapter();
  explicit OdyseeAdapter(OdyseeAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The claim name's stem: lower case, runs of anything but letters and digits as one "-",
  // at most 60 UTF-16 units; "video" when nothing is left.
  [[nodiscard]] static std::string slugFor(const std::string& title);
  [[nodiscard]] static std::string odyseeTitle(const PostVariant& variant);
  [[nodiscard]] static std::string odyseeDescription(const PostVariant& variant);
  // "@name" from a typed name or a channel address copied from Odysee; "" for none.
  [[nodiscard]] static std::string normalizeChannel(const std::string& raw);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  OdyseeAdapterSettings settings_;
};

}  // namespace tolvara
