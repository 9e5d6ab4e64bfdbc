// Threads through the Threads API with the user's own Meta app (a pasted long-lived token, or a
// browser sign-in), or hand-off through the web composer. Posts, carousels and threads of
// replies; media go through the user's media host, since Threads pulls them from a link. A
// thread that breaks off keeps its live parts, and a retry goes on after them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/meta/graph.h"
#include "adapters/meta/threads_api.h"
#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

struct ThreadsSettings {
  MetaHosts hosts{};
  Clock clock = systemClock;
  // Replaces the timer of processing and retry waits (tests move a manual clock instead).
  std::function<void(std::chrono::microseconds)> sleeper{};
};

class ThreadsAdapter : public PlatformAdapter {
 public:
  ThreadsAdapter();
  explicit ThreadsAdapter(ThreadsSettings settings);

  static constexpr const char* kSuggestedRedirect = "https://127.0.0.1:52771/callback";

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
  [[nodiscard]] std::optional<SignInServerRead> readSignIn(
      const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
      AdapterContext* context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

  // The length Threads gives a text: emoji clusters count their UTF-8 bytes.
  [[nodiscard]] static std::int64_t metaCount(const std::string& text);
  [[nodiscard]] static std::optional<std::string> topicTagProblem(const std::string& tag);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] ThreadsApi clientFor(AdapterContext& context, const std::string& token) const;
  [[nodiscard]] ConnectResult accountFor(const Json& profile, const std::string& fallbackUserId,
                                         Json config, const OAuthTokens& tokens, Timestamp issued,
                                         const std::string& appSecret) const;
  [[nodiscard]] ConnectResult connectWithToken(const std::string& token, const std::string& appId,
                                               const std::string& appSecret,
                                               AdapterContext& context) const;
  [[nodiscard]] ConnectResult connectWithBrowser(const std::string& appId,
                                                 const std::string& appSecret,
                                                 const std::string& redirectInput,
                                                 AdapterContext& context) const;
  [[nodiscard]] std::string webRoot() const { return settings_.hosts.threadsWeb + "/"; }
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  ThreadsSettings settings_;
};

}  // namespace tolvara
