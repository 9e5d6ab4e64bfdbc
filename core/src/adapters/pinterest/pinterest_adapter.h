// The Pinterest adapter: the user's own developer app (browser sign-in, or a pasted sandbox
// token for apps with Trial access) in production or in the API Sandbox, or hand-off; one Pin per
// post on the account's board, with an image, a carousel or a video; early renewal that keeps the
// sign-in alive.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/pinterest/pinterest_api.h"
#include "adapters/platform_adapter.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "util/clock.h"

namespace tolvara {

struct PinterestAdapterSettings {
  PinterestHosts hosts{};
  Clock clock = systemClock;
  // The redirect address of a browser sign-in; default: the loopback relay.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
  // How long a video is waited for between polls (tests shorten it).
  std::chrono::microseconds pollInterval = std::chrono::seconds(5);
};

class PinterestAdapter : public PlatformAdapter {
 public:
  PinterestAdapter();
  explicit PinterestAdapter(PinterestAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> renewSignInNow(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] std::optional<FormValues> reconnectInput(
      const ConnectedAccount& account, const AccountSecrets& secrets,
      const std::string& redirectUri) const override;
  [[nodiscard]] std::map<std::string, std::string> reconnectFieldSources() const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // Board choice: a typed name, id or board address among the user's boards.
  [[nodiscard]] PinterestBoard resolveBoard(const std::vector<PinterestBoard>& boards,
                                            const std::string& wanted) const;
  [[nodiscard]] static std::optional<PinterestBoard> findBoard(
      const std::vector<PinterestBoard>& boards, const std::string& wanted);
  [[nodiscard]] static std::string sandboxBoardNameFor(const std::string& wanted);
  [[nodiscard]] static std::string slug(const std::string& text);
  [[nodiscard]] std::string oauthMessage(const OAuthException& error,
                                         const std::string& redirect) const;

  [[nodiscard]] static bool isSandbox(const ConnectedAccount& account);
  [[nodiscard]] static bool usesSandboxToken(const ConnectedAccount& account);
  [[nodiscard]] static bool isTrial(const ConnectedAccount& account);
  [[nodiscard]] static bool movesToSandbox(const ConnectedAccount& account);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] OAuth2Client oauthClient(const std::string& appId, const std::string& appSecret,
                                         bool sandbox, bool continuousRefresh = false) const;
  [[nodiscard]] std::pair<PinterestUser, PinterestBoard> userAndBoard(
      const PinterestApi& api, bool sandbox, const std::string& board,
      const std::optional<std::string>& tokenHint, AdapterContext& context) const;
  [[nodiscard]] PinterestBoard sandboxBoard(const PinterestApi& api,
                                            const std::vector<PinterestBoard>& boards,
                                            const std::string& wanted) const;
  [[nodiscard]] ConnectedAccount accountFor(const PinterestUser& user, const PinterestBoard& board,
                                            Json config) const;
  [[nodiscard]] AccountSecrets secretsFrom(const OAuthTokens& tokens, AccountSecrets base) const;
  [[nodiscard]] bool renewalIsOld(const AccountSecrets& secrets, const OAuthTokens& tokens) const;
  [[nodiscard]] std::string expiredTokenText() const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  PinterestAdapterSettings settings_;
};

}  // namespace tolvara
