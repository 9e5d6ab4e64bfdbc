// The DeviantArt adapter: the user's own DeviantArt app (OAuth 2 with PKCE, a refresh token that
// lapses after 90 days without use) uploads the image into Sta.sh and publishes it from there as
// a deviation; or a hand-off to DeviantArt's submit page.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/art/deviantart_api.h"
#include "adapters/art/deviantart_descriptor.h"
#include "adapters/platform_adapter.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "model/artwork_details.h"

namespace tolvara {

struct DeviantArtAdapterSettings {
  DeviantArtHosts hosts{};
};

class DeviantArtAdapter : public PlatformAdapter {
 public:
  DeviantArtAdapter();
  explicit DeviantArtAdapter(DeviantArtAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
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
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // Letters, digits and "_" only (Unicode letters and digits included).
  [[nodiscard]] static std::string cleanTag(const std::string& tag);
  // HTML-escaped, line breaks as "<br />".
  [[nodiscard]] static std::string artistComments(const std::string& text);
  [[nodiscard]] static QueryParameters publishForm(const std::string& itemId,
                                                   const ArtworkDetails& artwork);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] OAuth2Client oauthClient(const std::string& clientId,
                                         const std::string& clientSecret) const;
  [[nodiscard]] std::string oauthMessage(const OAuthException& error,
                                         const std::string& redirect) const;
  [[nodiscard]] AccountSecrets withRefreshExpiry(AccountSecrets secrets, Timestamp now) const;

  DeviantArtAdapterSettings settings_;
};

}  // namespace tolvara
