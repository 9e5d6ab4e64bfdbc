// The adapter of Bluesky and every AT Protocol server: sign-in with an app password, silent
// session renewal (and a fresh sign-in when the refresh token is refused), checks, posts and
// threads with images, a video or a link card, facets, languages and labels, threads resumed
// after a failure, and the hand-off plan.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/bluesky/bluesky_api.h"
#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

// The application uses the defaults; tests point the video service at a fake and move a clock.
struct BlueskyAdapterSettings {
  Clock clock = systemClock;
  BlueskyServices services{};
};

class BlueskyAdapter : public PlatformAdapter {
 public:
  BlueskyAdapter();
  explicit BlueskyAdapter(BlueskyAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<SignInServerRead> readSignIn(
      const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
      AdapterContext* context) override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

  // The account's server: its hosting provider, else its PDS, else Bluesky's own.
  [[nodiscard]] static std::string serviceOf(const ConnectedAccount& account);

 protected:
  // Posts are named by their at:// record address.
  [[nodiscard]] bool usableRemoteId(std::string_view id) const override;
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  struct Attempt;

  [[nodiscard]] ConnectResult connectAppPassword(const FormValues& values, AdapterContext& context);
  [[nodiscard]] AccountSecrets relogin(const ConnectedAccount& account,
                                       const AccountSecrets& secrets, const std::string& server,
                                       AdapterContext& context);
  [[nodiscard]] std::optional<Json> embedOf(Attempt& attempt, std::size_t part);
  [[nodiscard]] Json mediaEmbed(Attempt& attempt, const std::vector<MediaAttachment>& media);
  [[nodiscard]] std::optional<Json> linkCard(Attempt& attempt);
  [[nodiscard]] Json record(Attempt& attempt, std::size_t part) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  BlueskyAdapterSettings settings_;
};

}  // namespace tolvara
