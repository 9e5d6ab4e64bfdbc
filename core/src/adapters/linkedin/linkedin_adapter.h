// The LinkedIn adapter: posts to the member's own profile through the user's own developer app
// (a browser sign-in bound to the member id), or hands the post to the LinkedIn app or website.
// One post carries the text and one video, up to twenty images or a link card.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "adapters/linkedin/linkedin_api.h"
#include "adapters/platform_adapter.h"
#include "auth/oauth2_client.h"
#include "util/clock.h"

namespace tolvara {

class OAuthException;

struct LinkedInAdapterSettings {
  LinkedInHosts hosts{};
  Clock clock = systemClock;
  // Replaces the timer of the video processing waits (tests move a manual clock instead).
  std::function<void(std::chrono::microseconds)> sleeper{};
  // The redirect address of the browser sign-in; default: the loopback relay.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
};

class LinkedInAdapter : public PlatformAdapter {
 public:
  LinkedInAdapter();
  explicit LinkedInAdapter(LinkedInAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;

  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<SignInServerRead> readSignIn(
      const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
      AdapterContext* context) override;
  [[nodiscard]] std::optional<bool> canReadSignIn(const ConnectedAccount& account) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The post text before escaping: the text, with the link appended when media take the place
  // of the link card.
  [[nodiscard]] static std::string commentaryFor(const PostVariant& variant);
  // Whether the text already holds the link, as written or normalised.
  [[nodiscard]] static bool textHoldsLink(const std::string& text, const std::string& link);
  [[nodiscard]] static std::string visibilityFor(const PostVariant& variant);
  [[nodiscard]] std::string postUrl(const std::string& postId) const;
  [[nodiscard]] OAuth2Client oauthClient(const std::string& clientId,
                                         const std::string& clientSecret) const;
  // The words of a failed OAuth step, naming the redirect address the app must register.
  [[nodiscard]] static std::string oauthMessage(const OAuthException& failure,
                                                const std::string& redirect);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  [[nodiscard]] ConnectResult connectHandoff(const FormValues& values) const;
  [[nodiscard]] ConnectResult connectWithBrowser(const FormValues& values,
                                                 AdapterContext& context) const;
  [[nodiscard]] std::optional<Json> contentOf(const PostVariant& variant, const LinkedInApi& api,
                                              const std::string& author,
                                              AdapterContext& context) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  LinkedInAdapterSettings settings_;
};

}  // namespace tolvara
