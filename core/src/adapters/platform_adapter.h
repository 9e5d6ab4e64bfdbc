// Everything network-specific sits behind this interface: sign-in and renewal, checks, progress
// shapes, hand-off plans, publishing. One adapter object serves all callers at once, so keep
// per-call state in locals or the context, never in members.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/progress_shape.h"
#include "adapters/sign_in_form.h"
#include "adapters/subscription_plans.h"
#include "model/connected_account.h"
#include "model/photo_fit.h"
#include "model/platform_descriptor.h"
#include "model/post_option.h"
#include "model/publish_result.h"
#include "model/sign_in_policy.h"
#include "model/sign_in_server_read.h"
#include "model/validation_issue.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterContext;
struct HandoffPlan;
struct PostVariant;

using FormValues = std::map<std::string, std::string>;

// Where a failure happened, for the adapter's wording of it.
enum class FailureStep { publishing, cancellingScheduled };

struct FailureSite {
  FailureStep step = FailureStep::publishing;
  const ConnectedAccount& account;
  std::int64_t live = 0;  // posts of the target already live
};

class PlatformAdapter {
 public:
  virtual ~PlatformAdapter();

  // The network's features and limits: made once, at the first call, and kept, for every check
  // and preview reads it. An adapter whose descriptor may change after that (a test double)
  // overrides this instead of `makeDescriptor`.
  [[nodiscard]] virtual const PlatformDescriptor& descriptor() const;
  // Builds what `descriptor` keeps. A descriptor depends on nothing that changes once the
  // adapter exists.
  [[nodiscard]] virtual PlatformDescriptor makeDescriptor() const;
  // The registry key: the descriptor's id.
  [[nodiscard]] virtual std::string id() const;
  // The account's limits: its own where it has them, else descriptor().
  [[nodiscard]] PlatformDescriptor descriptorForAccount(const ConnectedAccount& account) const;
  // Override when limits depend on the account (paid plan, server software): the account's own
  // descriptor, or nothing where descriptor() holds for it (the default).
  [[nodiscard]] virtual std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const;

  // One form per tier the network offers; never empty.
  [[nodiscard]] virtual std::vector<ConnectSpec> connectSpecs() const = 0;
  [[nodiscard]] virtual std::optional<std::string> connectIntro() const;
  // The spec of the tier, else the first spec.
  [[nodiscard]] virtual ConnectSpec specFor(PlatformTier tier) const;
  // Throws ConnectException for input the user can fix, AdapterException for classified
  // failures.
  [[nodiscard]] virtual ConnectResult connect(PlatformTier tier, const FormValues& values,
                                              AdapterContext& context) = 0;
  virtual void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                          AdapterContext& context);

  // New secrets, or nothing when nothing needed renewing.
  [[nodiscard]] virtual std::optional<AccountSecrets> refreshSecrets(
      const ConnectedAccount& account, const AccountSecrets& secrets, AdapterContext& context);
  // Forces a renewal by back-dating "expires_at"; an echoed date is never stored.
  [[nodiscard]] virtual std::optional<AccountSecrets> renewSignInNow(
      const ConnectedAccount& account, const AccountSecrets& secrets, AdapterContext& context);
  // Most networks cannot be asked and return nullopt. May throw. `context` is null outside a
  // publish run.
  [[nodiscard]] virtual std::optional<SignInServerRead> readSignIn(
      const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
      AdapterContext* context);
  // Nothing counts as no.
  [[nodiscard]] virtual std::optional<bool> canReadSignIn(const ConnectedAccount& account) const;
  // Never "none": the empty policy for networks without a sign-in to watch.
  [[nodiscard]] virtual SignInPolicy signInPolicyFor(const ConnectedAccount& account) const;
  // Whether every renewal replaces the refresh token; nothing counts as no.
  [[nodiscard]] virtual std::optional<bool> rotatesRefreshTokensFor(
      const ConnectedAccount& account) const;
  // Whether the engine should renew before the token has ended.
  [[nodiscard]] virtual bool renewsEarly(const ConnectedAccount& account,
                                         const AccountSecrets& secrets, Timestamp now) const;

  // The rules check over this account's descriptor and tier; adapters add their own issues.
  [[nodiscard]] virtual std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const;
  [[nodiscard]] virtual PhotoFit photoFit(const ConnectedAccount& account) const;
  // The photo rule for one post, where a network's rule depends on it (a story takes shapes the
  // feed does not); by default the account's rule.
  [[nodiscard]] virtual PhotoFit photoFitFor(const ConnectedAccount& account,
                                             const PostVariant& variant) const;
  [[nodiscard]] virtual std::vector<PostOption> postOptionsFor(
      const ConnectedAccount& account) const;
  [[nodiscard]] virtual ProgressShape progressShape(const PostVariant& variant) const;

  // The hand-off plan; nothing for a network that offers no hand-off.
  [[nodiscard]] virtual std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const;
  // Override when the plan needs a network call first (an upload, a look-up).
  [[nodiscard]] virtual std::optional<HandoffPlan> prepareHandoff(const PostVariant& variant,
                                                                  const ConnectedAccount& account,
                                                                  AdapterContext& context);

  // Publishes through `publishPost`. Never throws for a failure of the network, the files or
  // the run: each becomes a failed result, a cancelled run an error of kind cancelled.
  [[nodiscard]] PublishResult publish(const PostVariant& variant, const ConnectedAccount& account,
                                      const AccountSecrets& secrets, AdapterContext& context);
  // Withdraws a post the network holds through `cancelHeldPost`; every failure leaves as an
  // AdapterException.
  void cancelScheduled(const PublishResult& held, const ConnectedAccount& account,
                       const AccountSecrets& secrets, AdapterContext& context);

  // The form values of a browser-only reconnect, or nothing when the form must be shown.
  [[nodiscard]] virtual std::optional<FormValues> reconnectInput(
      const ConnectedAccount& account, const AccountSecrets& secrets,
      const std::string& redirectUri) const;
  // Whether `publish` continues a thread after the variant's posted part ids.
  [[nodiscard]] virtual bool resumesThreads() const;
  // Maps a sign-in form field to the config/secrets key that refills it on reconnect.
  [[nodiscard]] virtual std::map<std::string, std::string> reconnectFieldSources() const;

  [[nodiscard]] virtual std::optional<SubscriptionPlans> subscriptionPlansFor(
      PlatformTier tier) const;
  [[nodiscard]] virtual std::optional<SubscriptionTier> subscriptionTierOf(
      const ConnectedAccount& account) const;
  [[nodiscard]] virtual ConnectedAccount withSubscriptionTier(
      const ConnectedAccount& account, const std::string& tierId,
      std::optional<Timestamp> at = std::nullopt,
      SubscriptionSource source = SubscriptionSource::chosen) const;
  [[nodiscard]] virtual ConnectResult withChosenSubscription(PlatformTier tier,
                                                             const FormValues& values,
                                                             const ConnectResult& result) const;
  [[nodiscard]] virtual std::optional<std::string> readSubscriptionTier(
      const ConnectedAccount& account, const AccountSecrets& secrets, AdapterContext& context);
  [[nodiscard]] virtual std::optional<std::string> legacySubscriptionTierId(
      const ConnectedAccount& account) const;

  [[nodiscard]] virtual bool supportsStories(const ConnectedAccount& account) const;

 protected:
  // `result` with its error bounded, an address that is no web address dropped, and an unusable
  // post id turned into outcome unknown.
  [[nodiscard]] PublishResult checkedResult(PublishResult result,
                                            const AdapterContext& context) const;
  // The adapter's own publishing; it may throw any failure and `publish` maps it.
  [[nodiscard]] virtual PublishResult publishPost(const PostVariant& variant,
                                                  const ConnectedAccount& account,
                                                  const AccountSecrets& secrets,
                                                  AdapterContext& context) = 0;
  // The default says the network cannot withdraw a held post.
  virtual void cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                              const AccountSecrets& secrets, AdapterContext& context);
  // The network's wording of a failure. Cancellations and classified failures never reach it.
  // The default words answered failures with the network's name, transport failures as "Could
  // not reach" it, and sorts the rest (publish_failure.h).
  [[nodiscard]] virtual PublishError failureError(const std::exception& failure,
                                                  const FailureSite& site,
                                                  AdapterContext& context) const;
  // The whole mapping, for a step that catches a failure itself (one part of a thread).
  [[nodiscard]] PublishError errorOf(const std::exception& failure, const FailureSite& site,
                                     AdapterContext& context) const;
  // Whether a post id the network gave can be stored and put into later requests; by default one
  // bounded path segment (checkedServerId). A network whose ids are addresses says so here.
  [[nodiscard]] virtual bool usableRemoteId(std::string_view id) const;
  // The network's name in messages: the context's, else the descriptor's display name.
  [[nodiscard]] std::string networkNameIn(const AdapterContext& context) const;
  // What descriptorForAccount gives, read where it lies: `own` holds the account's own
  // descriptor, and the network's is not copied (checks run at every pause in typing).
  [[nodiscard]] const PlatformDescriptor& accountDescriptor(
      const ConnectedAccount& account, std::optional<PlatformDescriptor>& own) const;

 private:
  mutable std::once_flag descriptorMade_;
  mutable std::optional<PlatformDescriptor> descriptor_;
};

}  // namespace tolvara
