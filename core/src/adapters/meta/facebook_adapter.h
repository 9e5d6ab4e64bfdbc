// Facebook Pages through the Graph API with the user's own Meta app: a pasted User token (or a
// browser sign-in) becomes a Page token; posts with text, photos (one or several) or one video,
// stories, and posts Facebook holds until a later time, which can be withdrawn. Personal
// profiles get a hand-off.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/meta/graph.h"
#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

struct FacebookSettings {
  MetaHosts hosts{};
  Clock clock = systemClock;
};

// The one mapping of a failed Facebook Graph answer; `context` prefixes the message.
[[nodiscard]] PublishError mapGraphFailure(const HttpFailure& failure,
                                           const std::optional<std::string>& context = {},
                                           const Clock& clock = systemClock);

// What a user typed to name a Page, as a comparable key (a username, an id or the text itself).
[[nodiscard]] std::string facebookPageKey(const std::string& input, const MetaHosts& hosts = {});

struct FacebookPage {
  std::string id;
  std::string name;
  std::string accessToken;
  std::optional<std::vector<std::string>> tasks{};
  std::optional<std::string> link{};
  std::optional<std::string> username{};

  [[nodiscard]] static std::optional<FacebookPage> fromJson(const Json& value);
  [[nodiscard]] bool canCreateContent() const;
  [[nodiscard]] Json toSummary() const;
};

// The Meta app a token was issued to, as the token debugger names it.
struct FacebookTokenApp {
  std::string id;
  std::optional<std::string> name{};

  bool operator==(const FacebookTokenApp&) const = default;
};

class FacebookAdapter : public PlatformAdapter {
 public:
  FacebookAdapter();
  explicit FacebookAdapter(FacebookSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  // Whether Facebook still takes the Page token, asked with the app token; nothing when it cannot
  // be asked.
  [[nodiscard]] std::optional<SignInServerRead> readSignIn(
      const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
      AdapterContext* context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::map<std::string, std::string> reconnectFieldSources() const override;
  [[nodiscard]] bool supportsStories(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;

  // The schedule rule of a post Facebook would hold.
  [[nodiscard]] static std::optional<ValidationIssue> scheduleIssue(Timestamp time, bool isVideo,
                                                                    Timestamp now);
  // The text with the link added unless it already holds it.
  [[nodiscard]] static std::string captionOf(const std::string& text,
                                             const std::optional<std::string>& link);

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
  struct Caller;
  struct Posted {
    std::string id;
    std::string link;
  };

  [[nodiscard]] std::string graph(const std::string& path, const QueryParameters& query = {}) const;
  [[nodiscard]] std::string webRoot() const { return settings_.hosts.facebookWeb + "/"; }
  [[nodiscard]] std::string postLink(const std::string& id) const;
  [[nodiscard]] Posted publishPagePost(Caller& caller, const PostVariant& variant,
                                       const QueryParameters& schedule) const;
  [[nodiscard]] std::string publishStory(Caller& caller, const MediaAttachment& frame,
                                         const std::string& label) const;
  [[nodiscard]] std::vector<ValidationIssue> copyCheck(const PostVariant& variant,
                                                       const ConnectedAccount& account) const;
  [[nodiscard]] ConnectResult connectOwnApp(const FormValues& values, AdapterContext& context);
  [[nodiscard]] std::string browserToken(const std::string& appId, const std::string& appSecret,
                                         const std::vector<std::string>& scopes,
                                         AdapterContext& context) const;
  // The app `token` was issued to: asked with the app token first, then with the token itself.
  [[nodiscard]] std::optional<FacebookTokenApp> tokenApp(const std::string& appId,
                                                         const std::string& appSecret,
                                                         const std::string& token,
                                                         AdapterContext& context) const;
  [[nodiscard]] std::vector<FacebookPage> listPages(const std::string& token,
                                                    const std::string& secret,
                                                    AdapterContext& context) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  FacebookSettings settings_;
};

}  // namespace tolvara
