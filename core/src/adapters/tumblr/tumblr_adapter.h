// The Tumblr adapter: sign-in with the user's own Tumblr app (OAuth 2.0 in the browser, or
// pasted OAuth 1.0a keys that work on several devices) or hand-off, checks, and one post per
// variant in the block post format with its files in the same request, published, queued for a
// time, saved as a draft or private; queued posts can be withdrawn.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"
#include "adapters/tumblr/tumblr_api.h"
#include "auth/oauth2_client.h"
#include "util/clock.h"

namespace tolvara {

struct TumblrAdapterSettings {
  TumblrHosts hosts{};
  Clock clock = systemClock;
  // The redirect address a browser sign-in asks for when the user typed none; default: the
  // loopback relay.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
};

class TumblrAdapter : public PlatformAdapter {
 public:
  TumblrAdapter();
  explicit TumblrAdapter(TumblrAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<bool> rotatesRefreshTokensFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::map<std::string, std::string> reconnectFieldSources() const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> prepareHandoff(const PostVariant& variant,
                                                          const ConnectedAccount& account,
                                                          AdapterContext& context) override;

  // The blog name the user meant by a typed name, blog address, profile link or "@name".
  [[nodiscard]] std::string normalizeBlogName(const std::string& text) const;
  [[nodiscard]] OAuth2Client oauthClient(const std::string& consumerKey,
                                         const std::string& secretKey) const;
  // The content blocks of a post without an article.
  [[nodiscard]] Json buildContent(const PostVariant& variant, const Json& mediaBlocks) const;
  const TumblrApi& api() const { return api_; }

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  void cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                      const AccountSecrets& secrets, AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  struct Auth;
  struct Blog;

  [[nodiscard]] Auth authFor(const ConnectedAccount& account, const AccountSecrets& secrets,
                             bool checkExpiry) const;
  [[nodiscard]] ConnectResult connectWithKeys(
      const FormValues& values, const std::string& consumerKey, const std::string& secretKey,
      const std::string& token, const std::string& tokenSecret, AdapterContext& context);
  [[nodiscard]] ConnectResult connectWithBrowser(const FormValues& values,
                                                 const std::string& consumerKey,
                                                 const std::string& secretKey,
                                                 AdapterContext& context);
  [[nodiscard]] ConnectedAccount accountFor(const Json& userInfo, const FormValues& values,
                                            const std::string& consumerKey) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  TumblrAdapterSettings settings_;
  TumblrApi api_;
};

// Shared with other adapters that word hand-off steps or Tumblr-like bodies.
namespace tumblr {
// The thread parts joined by a blank line, else the text.
[[nodiscard]] std::string bodyText(const PostVariant& variant);
[[nodiscard]] std::optional<std::string> postType(const PostVariant& variant);
[[nodiscard]] std::optional<std::string> quoteSource(const PostVariant& variant);
[[nodiscard]] std::optional<std::string> audioUrl(const PostVariant& variant);
[[nodiscard]] bool usesOAuth1(const ConnectedAccount& account);
[[nodiscard]] std::map<std::string, std::string> bearerHeader(const std::string& token);
// The option "state" read as a state: nothing when absent, "" when present but not a state.
[[nodiscard]] std::optional<std::string> stateOption(const PostVariant& variant);
// The state from the option, else from the visibility and the article's status.
[[nodiscard]] std::string effectiveState(const PostVariant& variant);
// Whether `body` already holds `link`, as written or as a found link.
[[nodiscard]] bool containsLink(const std::string& body, const std::string& link);
// The post's source link: the option, else the link, else the article's canonical address.
[[nodiscard]] std::optional<std::string> sourceUrl(const PostVariant& variant);
// The body with the audio link (and its written forms) taken out and the gap tidied.
[[nodiscard]] std::string withoutAudioLink(std::string body, const std::string& link);
}  // namespace tumblr

}  // namespace tolvara
