// The adapter of Lemmy: password sign-in that keeps only the login token, the default
// community resolved once, checks, one post per community with a link or one uploaded image,
// and the hand-off to the instance's Create post page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/kept_uploads.h"
#include "adapters/lemmy/lemmy_api.h"
#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

class LemmyAdapter : public PlatformAdapter {
 public:
  LemmyAdapter() = default;
  explicit LemmyAdapter(Clock clock) : clock_(std::move(clock)) {}

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<bool> canReadSignIn(const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<SignInServerRead> readSignIn(
      const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
      AdapterContext* context) override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  [[nodiscard]] PublishResult publishSteps(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context);
  // The address the post links the attachment by: the image store's, or the media host's for a
  // video whose sound the image store removed.
  [[nodiscard]] std::string uploadMedia(const LemmyApi& api, const MediaAttachment& media,
                                        const std::string& bytes, AdapterContext& context) const;
  [[nodiscard]] Timestamp now() const { return clock_(); }

  Clock clock_ = systemClock;
  KeptUploads uploads_;
};

// A community looked up on the instance; a remote one is resolved when the api is signed in.
// Throws AdapterException; "not found" is a validation error.
[[nodiscard]] Json resolveLemmyCommunity(const LemmyApi& api, const std::string& reference,
                                         AdapterContext& context);

}  // namespace tolvara
