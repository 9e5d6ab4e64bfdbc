#include "adapters/art/art_api_support.h"

#include "auth/auth_broker.h"
#include "auth/sign_in_redirect.h"
#include "http/tolvara_http.h"
#include "util/ascii.h"
#include "util/url.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

std::string artField(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

ConnectResult artHandoffAccount(const std::string& platformId, const std::string& defaultName,
                                const FormValues& values, Timestamp now) {
  const std::string name = artField(values, "displayName");
  ConnectedAccount account;
  account.id = platformId + ":handoff:" + uuidV4();
  account.platformId = platformId;
  account.tier = PlatformTier::handoff;
  account.displayName = name.empty() ? defaultName : name;
  account.createdAt = now;
  account.config = Json::object();
  return ConnectResult{.account = std::move(account), .secrets = {}};
}

ConnectException artTierRefusal(const std::string& name, PlatformTier tier) {
  return ConnectException(name + " does not support the " + std::string(enumLabel(tier)) + " tier");
}

std::string artRedirectUri(const FormValues& values, const ConnectSpec& spec) {
  const std::string entered = artField(values, "redirectUri");
  if (entered.empty()) {
    return chooseRedirectUri(spec.customSchemeRedirect, spec.loopbackRedirect,
                             spec.fixedRedirectUri);
  }
  const auto address = Url::parse(entered);
  if (!address || address->scheme.empty() || address->host.empty()) {
    throw ConnectException(
        "The redirect URI must be a full address such as " + std::string(kLoopbackRedirect),
        "redirectUri");
  }
  return entered;
}

std::string artOAuthMessage(const OAuthException& error, const ArtOAuthTexts& texts) {
  std::string said;
  for (const auto& part : {error.error(), error.description()}) {
    if (!part || part->empty()) continue;
    said += (said.empty() ? "" : ": ") + *part;
  }
  const std::string suffix =
      said.empty() ? std::string() : " " + texts.name + " said: \"" + said + "\".";
  const std::string low = asciiLower(said);
  if (low.find("redirect") != std::string::npos) return texts.redirectRefused + suffix;
  if (low.find("access_denied") != std::string::npos) {
    return "You did not allow TOLVARA to access " + texts.name + ".";
  }
  if (low.find("client") != std::string::npos) return texts.clientRefused + suffix;
  return texts.name + " sign-in failed." + (suffix.empty() ? " " + error.message() + "." : suffix);
}

OAuthTokens artBrowserSignIn(const OAuth2Client& client, const std::string& redirect,
                             AdapterContext& context, const std::string& name,
                             const std::function<std::string(const OAuthException&)>& refused) {
  if (!context.authBroker()) {
    throw ConnectException("Connecting " + name +
                           " needs a browser sign-in, which is not available here");
  }
  try {
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const std::string code = client.extractCode(landed, request);
    return client.exchangeCode(context.http(), code, redirect, context.now(), request.pkce);
  } catch (const OAuthException& refusal) {
    throw ConnectException(refused(refusal));
  }
}

PublishError artPublishError(const std::exception& failure, const std::string& name,
                             const std::string& otherPrefix,
                             const std::function<PublishError(const HttpFailure&)>& mapAnswered) {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return mapAnswered(*answered);
  }
  if (TolvaraHttp::isTransportError(failure)) {
    return PublishError{
        .kind = PublishErrorKind::network,
        .message = "Could not reach " + name + " (" + TolvaraHttp::transportMessage(failure) + ")",
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)};
  }
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = otherPrefix + failure.what(),
                      .retryable = false,
                      .raw = std::string(failure.what())};
}

std::optional<PublishResult> artHandoffPublishRefusal(const ConnectedAccount& account) {
  if (account.tier != PlatformTier::handoff) return std::nullopt;
  return PublishResult::failure(
      PublishError{.kind = PublishErrorKind::unsupported,
                   .message = "This is a hand-off account; use the hand-off instead"});
}

const MediaAttachment* artFirstImage(const PostVariant& variant) {
  for (const MediaAttachment& media : variant.media)
    if (media.isImage()) return &media;
  return nullptr;
}

}  // namespace tolvara
