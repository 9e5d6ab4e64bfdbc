#include "adapters/art/dribbble_adapter.h"

#include "adapters/adapter_exception.h"
#include "adapters/art/art_api_support.h"
#include "adapters/art/artwork_checks.h"
#include "adapters/art/artwork_handoff.h"
#include "adapters/art/artwork_text.h"
#include "adapters/lenient_json.h"
#include "adapters/sign_in_policies.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kDribbbleNotSignedIn =
    "Dribbble is not signed in. Reconnect Dribbble in Accounts.";
constexpr std::int64_t kShotBytes = 8'388'608;

bool isExactShotSize(std::int64_t width, std::int64_t height) {
  return (width == 800 && height == 600) || (width == 400 && height == 300);
}

}  // namespace

DribbbleAdapter::DribbbleAdapter() : DribbbleAdapter(DribbbleAdapterSettings{}) {}

DribbbleAdapter::DribbbleAdapter(DribbbleAdapterSettings settings)
    : settings_(std::move(settings)) {}

PlatformDescriptor DribbbleAdapter::makeDescriptor() const {
  return dribbbleDescriptor(settings_.hosts);
}

std::optional<PlatformDescriptor> DribbbleAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return account.tier == PlatformTier::byokApi ? dribbbleApiDescriptor(settings_.hosts)
                                               : dribbbleDescriptor(settings_.hosts);
}

std::vector<ConnectSpec> DribbbleAdapter::connectSpecs() const {
  return dribbbleConnectSpecs(settings_.hosts);
}

SignInPolicy DribbbleAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::dribbble(account);
}

PhotoFit DribbbleAdapter::photoFit(const ConnectedAccount& account) const {
  if (account.tier != PlatformTier::byokApi) return PlatformAdapter::photoFit(account);
  return PhotoFit{.minAspect = 4.0 / 3.0,
                  .maxAspect = 4.0 / 3.0,
                  .mimeTypes = std::set<std::string>{"image/png", "image/jpeg", "image/gif"},
                  .maxBytes = kShotBytes,
                  .exactSizes = std::vector<PixelSize>{{800, 600}, {400, 300}},
                  .label = "Dribbble",
                  .includeGifs = false};
}

// ---- Sign-in ----

std::string DribbbleAdapter::oauthMessage(const OAuthException& error,
                                          const std::string& redirect) const {
  const std::string appsPage = urlHost(settings_.hosts.web) + "/account/applications";
  return artOAuthMessage(
      error, ArtOAuthTexts{.name = "Dribbble",
                           .redirectRefused = "Dribbble refused the return address " + redirect +
                                              ". Enter exactly that address as the Callback URL "
                                              "of your app at " +
                                              appsPage + ", save, and connect again.",
                           .clientRefused = "Dribbble did not accept the Client ID / Client "
                                            "Secret. Copy both again from " +
                                            appsPage + "."});
}

ConnectResult DribbbleAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    return artHandoffAccount("dribbble", "Dribbble (hand-off)", values, context.now());
  }
  if (tier != PlatformTier::byokApi) throw artTierRefusal("Dribbble", tier);
  const std::string clientId = artField(values, "clientId");
  const std::string clientSecret = artField(values, "clientSecret");
  if (clientId.empty()) {
    throw ConnectException("Enter the Client ID of your Dribbble app", "clientId");
  }
  if (clientSecret.empty()) {
    throw ConnectException("Enter the Client Secret of your Dribbble app", "clientSecret");
  }
  ConnectSpec spec;
  for (const ConnectSpec& each : connectSpecs()) {
    if (each.tier == PlatformTier::byokApi) spec = each;
  }
  const std::string redirect = artRedirectUri(values, spec);
  OAuth2Client client{.authorizationEndpoint = settings_.hosts.web + "/oauth/authorize",
                      .tokenEndpoint = settings_.hosts.web + "/oauth/token",
                      .clientId = clientId};
  client.clientSecret = clientSecret;
  client.scopes = {"public", "upload"};
  client.usePkce = false;
  client.clientAuth = ClientAuth::body;
  const OAuthTokens tokens = artBrowserSignIn(
      client, redirect, context, "Dribbble",
      [&](const OAuthException& refused) { return oauthMessage(refused, redirect); });
  DribbbleUser user;
  try {
    user = DribbbleApi(context, tokens.accessToken, settings_.hosts).user();
  } catch (const HttpFailure& failure) {
    throw ConnectException("Signed in, but " +
                           DribbbleApi::mapFailure(failure, "Dribbble", context.clock()).message);
  }
  if (user.login.empty()) {
    throw ConnectException("Dribbble did not return your username; try again");
  }
  ConnectedAccount account;
  account.id = "dribbble:" + user.id.value_or(user.login);
  account.platformId = "dribbble";
  account.tier = PlatformTier::byokApi;
  const std::string name = trimSpace(user.name.value_or(""));
  account.displayName = name.empty() ? user.login : name;
  account.handle = user.login;
  account.avatarUrl = user.avatarUrl;
  account.profileUrl = user.htmlUrl.value_or(settings_.hosts.web + "/" + user.login);
  account.createdAt = context.now();
  Json config = Json::object();
  config["clientId"] = clientId;
  config["redirectUri"] = redirect;
  if (user.canUploadShot) config["canUploadShot"] = *user.canUploadShot;
  account.config = std::move(config);
  // The client secret served the exchange only; Dribbble's tokens are not renewed.
  return ConnectResult{.account = std::move(account), .secrets = tokens.toSecrets()};
}

std::optional<AccountSecrets> DribbbleAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext&) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  if (!OAuthTokens::fromSecrets(secrets)) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::auth, .message = kDribbbleNotSignedIn});
  }
  return std::nullopt;
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> DribbbleAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  std::vector<ValidationIssue> issues =
      validateArtwork(variant, accountDescriptor(account, own), account.tier);
  if (variant.artwork) {
    if (variant.artwork->maturity == ArtworkMaturity::adult) {
      issues.push_back(ValidationIssue::error(
          "dribbble.adult", "Dribbble does not accept adult (explicit) work", "account"));
    } else if (variant.artwork->maturity == ArtworkMaturity::mature) {
      issues.push_back(ValidationIssue::warning(
          "dribbble.mature",
          "Dribbble's guidelines leave no room for mature work; the shot may be removed in review",
          "account"));
    }
    if (variant.artwork->aiGenerated) {
      issues.push_back(ValidationIssue::warning(
          "dribbble.ai",
          "Dribbble does not accept work made entirely with AI; say in the description how AI "
          "helped",
          "account"));
    }
  }
  if (account.tier != PlatformTier::byokApi) return issues;
  for (const MediaAttachment& media : variant.media) {
    if (!media.isImage() || !media.width || !media.height) continue;
    if (isExactShotSize(*media.width, *media.height)) continue;
    issues.push_back(ValidationIssue::error(
        "dribbble.image_size",
        media.fileName.value_or("The image") + " is " + std::to_string(*media.width) + " x " +
            std::to_string(*media.height) +
            "; Dribbble's API takes exactly 800 x 600 or 400 x 300 pixels. " +
            (media.mimeType == "image/gif"
                 ? "Resize the GIF, or use the hand-off."
                 : "Turn on photo fitting in Settings, or use the hand-off."),
        "media"));
  }
  if (const Json* can = lenient_json::at(account.config, "canUploadShot");
      can != nullptr && can->is_boolean() && !can->get<bool>()) {
    issues.push_back(ValidationIssue::warning(
        "dribbble.cannot_upload",
        "When you connected, Dribbble did not yet let this account upload shots (it needs an "
        "approved Designer account or a team)",
        "account"));
  }
  return issues;
}

std::optional<HandoffPlan> DribbbleAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  std::vector<std::string> extra;
  if (variant.artwork && variant.artwork->aiGenerated) {
    extra.emplace_back(
        "Say in the description how AI helped: Dribbble refuses work made entirely with AI.");
  }
  return artworkHandoff(
      variant, "Press **Publish**.", "Dribbble", "dribbble", extra,
      settings_.hosts.web + "/uploads/new",
      ArtworkHandoffOptions{
          .maxTags = 12,
          .openStep = "Dribbble's uploader opens (sign in if asked). Under **Publish as**, choose "
                      "yourself or your team.",
          .descriptionStep = "Add a **Text** block with the + button and paste the description "
                             "(it is on the clipboard).",
          .continueStep = "Click **Continue** to open **Final Touches** and choose the thumbnail.",
          .browserExtensionFills = true});
}

// ---- Publishing ----

PublishResult DribbbleAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  if (auto refused = artHandoffPublishRefusal(account)) return *refused;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth, .message = kDribbbleNotSignedIn});
  }
  if (auto rejected = artworkRejection(validate(variant, account))) {
    return PublishResult::failure(*rejected);
  }
  const MediaAttachment* image = artFirstImage(variant);
  if (image == nullptr) {
    return PublishResult::failure(PublishError{.kind = PublishErrorKind::validation,
                                               .message = "Dribbble needs at least one image."});
  }
  const MediaFile file = context.mediaFile(*image);
  if (file.size > kShotBytes) {
    return PublishResult::failure(PublishError{
        .kind = PublishErrorKind::validation,
        .message = image->fileName.value_or("The image") + " is larger than Dribbble's 8 MB limit",
        .retryable = false});
  }
  context.uploading(*image, "Uploading the shot");
  std::vector<std::string> tags = variant.tags;
  if (tags.size() > 12) tags.resize(12);
  const DribbbleApi api(context, tokens->accessToken, settings_.hosts);
  const std::optional<std::string> id = context.creating(
      "Uploading the shot",
      [&] {
        return api.createShot(*image, file, artworkDescription(variant), tags,
                              artworkTitle(variant));
      },
      CreateOptions{.uploads = true});
  return PublishResult::ok(
      id,
      PublishOkDetails{.remoteUrl = id ? std::optional(DribbbleApi::shotUrl(*id, settings_.hosts))
                                       : account.profileUrl},
      context.clock());
}

PublishError DribbbleAdapter::failureError(const std::exception& failure, const FailureSite&,
                                           AdapterContext& context) const {
  return artPublishError(
      failure, "Dribbble", "Dribbble publish failed: ", [&](const HttpFailure& answered) {
        return DribbbleApi::mapFailure(answered, "Posting to Dribbble", context.clock());
      });
}

}  // namespace tolvara
