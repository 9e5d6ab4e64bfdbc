// The adapter of every server that speaks the Mastodon client API (Mastodon, Pleroma, Akkoma,
// GoToSocial, Friendica, Pixelfed, Mitra): sign-in with the app registered on the fly, token
// renewal and revocation, checks, publishing posts and threads with media, server-held
// schedules, retry-safe creates and the hand-off plan. The Pixelfed adapter extends it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/kept_uploads.h"
#include "adapters/mastodon/mastodon_api.h"
#include "adapters/mastodon/mastodon_server_profile.h"
#include "adapters/platform_adapter.h"
#include "adapters/processing_polls.h"
#include "adapters/thread_posting.h"
#include "auth/oauth_tokens.h"
#include "http/multipart_body.h"
#include "util/clock.h"

namespace tolvara {

// The fixed settings of the adapter. The application uses the defaults; tests shorten waits,
// move a manual clock and choose the redirect address.
struct MastodonAdapterSettings {
  // The look-up of the server's size limits after a broken upload.
  std::chrono::milliseconds sizeLookupTimeout = std::chrono::seconds(15);
  ProcessingPolls polling{};
  Clock clock = systemClock;
  // The redirect address of a browser sign-in for the form's redirect settings. The default
  // takes the form's fixed address, else the loopback relay, else the out-of-band address.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
  // The cover sent beside a sound file; nothing when it has none.
  std::function<std::optional<HttpFilePart>(const MediaAttachment&, AdapterContext&)> audioCover{};
};

class MastodonAdapter : public PlatformAdapter {
 public:
  MastodonAdapter();
  explicit MastodonAdapter(MastodonAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  // Renews an expired token with the refresh token; throws AdapterException when refused.
  [[nodiscard]] AccountSecrets renewToken(const ConnectedAccount& account,
                                          const AccountSecrets& secrets, const OAuthTokens& tokens,
                                          AdapterContext& context);
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;
  [[nodiscard]] std::optional<FormValues> reconnectInput(
      const ConnectedAccount& account, const AccountSecrets& secrets,
      const std::string& redirectUri) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  void cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                      const AccountSecrets& secrets, AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;
  [[nodiscard]] MastodonApi api(AdapterContext& context, const std::string& base,
                                std::optional<std::string> accessToken = std::nullopt) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }
  const MastodonAdapterSettings& settings() const { return settings_; }
  // True where an uploaded file is public before any post names it, so that its upload is a
  // create whose lost answer leaves the target unconfirmed.
  [[nodiscard]] virtual bool uploadsArePublic() const { return false; }

 private:
  struct Attempt;

  [[nodiscard]] ConnectResult connectSteps(PlatformTier tier, const FormValues& values,
                                           const std::string& address, AdapterContext& context);
  [[nodiscard]] ConnectResult connectOAuth(const MastodonInstanceProfile& profile,
                                           const FormValues& values, AdapterContext& context);
  [[nodiscard]] PostedPart postPart(Attempt& attempt, std::size_t part,
                                    const std::optional<std::string>& replyTo);
  [[nodiscard]] std::vector<std::string> uploadPart(Attempt& attempt, std::size_t part,
                                                    std::int64_t live);
  [[nodiscard]] std::string uploadOne(Attempt& attempt, const MediaAttachment& media,
                                      const MediaFile& file, std::int64_t live);
  [[nodiscard]] std::optional<PublishError> sizeLimitExplanation(Attempt& attempt,
                                                                 const MediaAttachment& media,
                                                                 std::int64_t byteCount,
                                                                 const std::exception& failure,
                                                                 std::int64_t live);

  MastodonAdapterSettings settings_;
  // Shared by every run and account; keys carry the account and post ids.
  KeptUploads uploads_;
};

}  // namespace tolvara
