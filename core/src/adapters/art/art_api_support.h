// What the art sites with an API (DeviantArt, Dribbble, Flickr) share beyond the artwork checks:
// the hand-off account, the redirect choice, the browser sign-in wording and the wrapper that
// turns a publish failure into the site's error.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/platform_adapter.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "http/http_failure.h"
#include "model/post_variant.h"

namespace tolvara {

// The value of a form field, trimmed; empty when absent.
[[nodiscard]] std::string artField(const FormValues& values, const std::string& key);

// A hand-off account: id "<platformId>:handoff:<UUID v4>", the entered name or `defaultName`.
[[nodiscard]] ConnectResult artHandoffAccount(const std::string& platformId,
                                              const std::string& defaultName,
                                              const FormValues& values, Timestamp now);

// "<name> does not support the <tier label> tier", without a field.
[[nodiscard]] ConnectException artTierRefusal(const std::string& name, PlatformTier tier);

// The "redirectUri" field when it holds a full address, else the sign-in broker's choice for the
// form. A relative or unreadable address fails on "redirectUri".
[[nodiscard]] std::string artRedirectUri(const FormValues& values, const ConnectSpec& spec);

// The texts an OAuth failure of a site's sign-in is worded with (before the " <name> said: ..."
// suffix).
struct ArtOAuthTexts {
  std::string name;
  std::string redirectRefused;  // the address was not registered
  std::string clientRefused;    // the client id or secret was wrong
};
[[nodiscard]] std::string artOAuthMessage(const OAuthException& error, const ArtOAuthTexts& texts);

// The browser sign-in and the code exchange of an OAuth 2 site, over the context's broker and
// HTTP client. Without a broker: "Connecting <name> needs a browser sign-in, ...". An OAuth
// refusal becomes a ConnectException worded by `refused`.
[[nodiscard]] OAuthTokens artBrowserSignIn(
    const OAuth2Client& client, const std::string& redirect, AdapterContext& context,
    const std::string& name, const std::function<std::string(const OAuthException&)>& refused);

// The common publish wrapper's wording: an answered failure through `mapAnswered`, a transport
// failure as "Could not reach <name> (...)", anything else as `otherPrefix` and its text.
// Publishing goes through the interface only for an automatic account: a hand-off account gets
// this failure instead.
[[nodiscard]] std::optional<PublishResult> artHandoffPublishRefusal(
    const ConnectedAccount& account);
// The post's first picture, or none.
[[nodiscard]] const MediaAttachment* artFirstImage(const PostVariant& variant);

[[nodiscard]] PublishError artPublishError(
    const std::exception& failure, const std::string& name, const std::string& otherPrefix,
    const std::function<PublishError(const HttpFailure&)>& mapAnswered);

}  // namespace tolvara
