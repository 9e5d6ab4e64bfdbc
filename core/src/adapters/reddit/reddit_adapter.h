// The Reddit adapter: the user's own installed app (OAuth 2.0 with PKCE in the browser, no
// secret) or hand-off; one post per variant in a subreddit or on the user's profile, as a text,
// link, image, gallery or video post, with the text as the first comment where Reddit's kind of
// post has no body.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"
#include "adapters/reddit/reddit_api.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "util/clock.h"

namespace tolvara {

struct RedditAdapterSettings {
  RedditHosts hosts{};
  Clock clock = systemClock;
  // Where the browser returns after sign-in; unset, the frame's usual loopback address.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
  // How long the status socket may take to open, and then to send its message (tests shorten
  // it).
  std::chrono::milliseconds statusSocketTimeout = std::chrono::seconds(90);
};

// The kind of Reddit post a variant becomes.
enum class RedditKind { self, link, image, gallery, video };

class RedditAdapter : public PlatformAdapter {
 public:
  RedditAdapter();
  explicit RedditAdapter(RedditAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectSpec specFor(PlatformTier tier) const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The subreddit of the post's option, else the account's default; normalised.
  [[nodiscard]] std::optional<std::string> subredditFor(const PostVariant& variant,
                                                        const ConnectedAccount& account) const;
  // A typed subreddit or profile ("r/name", a Reddit address, "u/name") as Reddit's name.
  [[nodiscard]] std::optional<std::string> normalizeSubreddit(const std::string& text) const;
  [[nodiscard]] static bool isSubredditName(const std::string& name);
  [[nodiscard]] static RedditKind kindFor(const PostVariant& variant);
  [[nodiscard]] static std::string bodyFor(const PostVariant& variant, RedditKind kind);
  [[nodiscard]] static std::string oauthHint(const OAuthException& error,
                                             const std::string& redirect);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] OAuth2Client oauthClient(const std::string& clientId, const std::string& userAgent,
                                         bool compact = false) const;
  [[nodiscard]] ConnectResult connectHandoff(
      const FormValues& values, const std::optional<std::string>& defaultSubreddit) const;
  [[nodiscard]] PublishResult publishGuarded(const PostVariant& original,
                                             const ConnectedAccount& account,
                                             const std::string& subreddit, const std::string& title,
                                             const RedditApi& api, AdapterContext& context) const;
  [[nodiscard]] RedditSubmission awaitMedia(const RedditSubmission& submission,
                                            AdapterContext& context,
                                            const std::optional<std::string>& fallback) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  RedditAdapterSettings settings_;
};

}  // namespace tolvara
