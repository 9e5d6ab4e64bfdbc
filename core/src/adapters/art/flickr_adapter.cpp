#include "adapters/art/flickr_adapter.h"

#include "adapters/adapter_exception.h"
#include "adapters/art/art_api_support.h"
#include "adapters/art/artwork_checks.h"
#include "adapters/art/artwork_handoff.h"
#include "adapters/art/artwork_text.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth1_credentials.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/url.h"

namespace tolvara {
namespace {

constexpr const char* kFlickrNotSignedIn = "Flickr is not signed in. Reconnect Flickr in Accounts.";

std::string flickrQueryValue(const std::string& address, const std::string& key) {
  const auto url = Url::parse(address);
  if (!url) return {};
  for (const auto& [name, value] : url->queryParameters()) {
    if (name == key) return value;
  }
  return {};
}

bool flickrQueryHas(const std::string& address, const std::string& key) {
  const auto url = Url::parse(address);
  if (!url) return false;
  for (const auto& [name, value] : url->queryParameters()) {
    if (name == key) return true;
  }
  return false;
}

// One file's failure as the error it would be on its own.
PublishError flickrUploadError(const std::exception& failure) {
  if (const auto* refused = dynamic_cast<const FlickrException*>(&failure)) {
    return FlickrApi::mapUploadError(*refused);
  }
  if (const auto* classified = dynamic_cast<const AdapterException*>(&failure)) {
    return classified->error();
  }
  return artPublishError(failure, "Flickr",
                         "Flickr upload failed: ", [](const HttpFailure& answered) {
                           return answered.toPublishError("Uploading to Flickr");
                         });
}

// The photo id of an upload's answer. Flickr words a refusal as an err element with a code; an
// accepting answer without a usable id may have made the photo all the same.
std::string photoIdOf(const TolvaraResponse& answer, const AdapterContext& context) {
  std::string id;
  try {
    id = FlickrApi::photoIdFrom(answer);
  } catch (const FlickrException& refused) {
    const bool accepted = answer.statusCode >= 200 && answer.statusCode <= 299;
    if (accepted && !refused.code()) {
      throw AdapterException(context.outcomeUnknownError(refused.message()));
    }
    throw;
  }
  if (!checkedServerId(id)) throw AdapterException(refusedPostIdError(context, id));
  return id;
}

// A post that broke off at file `index` after the photos `ids` went up. They stay live and are
// kept with the result. When file `index` surely did not reach Flickr, Retry uploads only the
// files still missing: the result then names no post of its own, since the publish engine takes
// a result with a remote id as a post that stands. When Flickr may have made it, only the user
// can tell, so nothing is uploaded again.
PublishResult brokenOff(const std::exception& failure, std::size_t index, std::size_t total,
                        const std::vector<std::string>& ids, std::optional<std::string> address) {
  auto settled = settledPublishError(failure);
  PublishError error = settled ? std::move(*settled) : flickrUploadError(failure);
  const bool resumable = !error.outcomeUnknown;
  error.retryable = false;
  error.retryAfter.reset();
  error.message = "File " + std::to_string(index + 1) + " of " + std::to_string(total) +
                  " failed: " + error.clause() + ". The files already uploaded (" +
                  joined(ids, ", ") + ") stay on Flickr; " +
                  (resumable ? "Retry uploads the rest." : "upload the rest yourself.");
  if (resumable) {
    return PublishResult::partialFailure(
        std::move(error), std::nullopt, std::move(address),
        PublishPartialDetails{.threadRemoteIds = ids, .resumable = true});
  }
  return PublishResult::partialFailure(
      std::move(error), ids.front(), std::move(address),
      PublishPartialDetails{.additionalRemoteIds = {ids.begin() + 1, ids.end()}});
}

}  // namespace

FlickrAdapter::FlickrAdapter() : FlickrAdapter(FlickrAdapterSettings{}) {}

FlickrAdapter::FlickrAdapter(FlickrAdapterSettings settings) : settings_(std::move(settings)) {}

PlatformDescriptor FlickrAdapter::makeDescriptor() const {
  return flickrDescriptor(settings_.hosts);
}

std::vector<ConnectSpec> FlickrAdapter::connectSpecs() const {
  return flickrConnectSpecs(settings_.hosts);
}

std::map<std::string, std::string> FlickrAdapter::reconnectFieldSources() const {
  return {{"apiKey", "oauth1_consumer_key"}, {"apiSecret", "oauth1_consumer_secret"}};
}

SignInPolicy FlickrAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::flickr(account);
}

// ---- Sign-in ----

std::string FlickrAdapter::signInMessage(const FlickrException& error) const {
  const std::string low = asciiLower(error.message());
  if (low.find("consumer_key") != std::string::npos || low.find("signature") != std::string::npos ||
      error.status() == 401) {
    return "Flickr did not accept the Key and Secret (" + error.message() +
           "). Copy both again from " + urlHost(settings_.hosts.web) +
           "/services/apps/by/me, and check that this device's date and time are right.";
  }
  return "Flickr sign-in failed: " + error.message() + ".";
}

ConnectResult FlickrAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    return artHandoffAccount("flickr", "Flickr (hand-off)", values, context.now());
  }
  if (tier != PlatformTier::byokApi) throw artTierRefusal("Flickr", tier);
  const std::string key = artField(values, "apiKey");
  const std::string secret = artField(values, "apiSecret");
  if (key.empty()) throw ConnectException("Enter the Key of your Flickr app", "apiKey");
  if (secret.empty()) throw ConnectException("Enter the Secret of your Flickr app", "apiSecret");
  ConnectSpec spec;
  for (const ConnectSpec& each : connectSpecs()) {
    if (each.tier == PlatformTier::byokApi) spec = each;
  }
  const std::string redirect =
      chooseRedirectUri(spec.customSchemeRedirect, spec.loopbackRedirect, spec.fixedRedirectUri);
  if (!context.authBroker()) {
    throw ConnectException(
        "Connecting Flickr needs a browser sign-in, which is not available here");
  }

  FlickrAccess access;
  try {
    const FlickrApi app(context, FlickrCredentials{.appKey = key, .appSecret = secret},
                        settings_.hosts, settings_.nonce);
    const FlickrRequestToken request = app.requestToken(redirect);
    const std::string landed =
        context.authBroker()->authorize(app.authorizationUrl(request.token), redirect);
    const auto differentSignIn = [] {
      return ConnectException(
          "Flickr sent back a different sign-in than TOLVARA asked for; try "
          "again");
    };
    if (flickrQueryHas(landed, "oauth_token") &&
        flickrQueryValue(landed, "oauth_token") != request.token) {
      throw differentSignIn();
    }
    std::string verifier = flickrQueryValue(landed, "oauth_verifier");
    if (verifier.empty()) verifier = flickrQueryValue(landed, "code");
    if (verifier.empty()) throw ConnectException("You did not allow TOLVARA to upload to Flickr.");
    // Flickr always names the request token it answers for. A verifier without it cannot be
    // tied to this sign-in (any page can call the local return address), so it is not used.
    if (!flickrQueryHas(landed, "oauth_token")) throw differentSignIn();
    access = FlickrApi(context,
                       FlickrCredentials{.appKey = key,
                                         .appSecret = secret,
                                         .token = request.token,
                                         .tokenSecret = request.tokenSecret},
                       settings_.hosts, settings_.nonce)
                 .accessToken(verifier);
  } catch (const FlickrException& refused) {
    throw ConnectException(signInMessage(refused));
  } catch (const HttpFailure& failure) {
    throw ConnectException("Flickr sign-in failed (HTTP " +
                           std::to_string(failure.response().statusCode) + "). Try again.");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const ConnectException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw ConnectException("Could not reach Flickr (" + TolvaraHttp::transportMessage(failure) +
                           "). Check your connection and try again.");
  }

  ConnectedAccount account;
  account.id = "flickr:" + access.userNsid;
  account.platformId = "flickr";
  account.tier = PlatformTier::byokApi;
  account.displayName = access.fullname.value_or(access.username.value_or(access.userNsid));
  account.handle = access.username;
  account.profileUrl = settings_.hosts.web + "/photos/" + access.userNsid + "/";
  account.createdAt = context.now();
  Json config = Json::object();
  config["userNsid"] = access.userNsid;
  if (access.username) config["username"] = *access.username;
  account.config = std::move(config);
  const OAuth1Credentials credentials{.consumerKey = key,
                                      .consumerSecret = secret,
                                      .token = access.token,
                                      .tokenSecret = access.tokenSecret};
  return ConnectResult{.account = std::move(account), .secrets = credentials.toSecrets()};
}

std::optional<AccountSecrets> FlickrAdapter::refreshSecrets(const ConnectedAccount& account,
                                                            const AccountSecrets& secrets,
                                                            AdapterContext&) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  if (!OAuth1Credentials::fromSecrets(secrets)) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::auth, .message = kFlickrNotSignedIn});
  }
  return std::nullopt;
}

// ---- Checks, fields and hand-off ----

std::vector<ValidationIssue> FlickrAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  std::vector<ValidationIssue> issues =
      validateArtwork(variant, accountDescriptor(account, own), account.tier);
  if (const auto type = variant.extraAs<std::string>("flickrContentType");
      type && *type != "photo" && *type != "screenshot" && *type != "art") {
    issues.push_back(ValidationIssue::error(
        "flickr.content_type",
        "flickrContentType must be photo, screenshot or art, not \"" + *type + "\"", "account"));
  }
  return issues;
}

QueryParameters FlickrAdapter::uploadFields(const PostVariant& variant) {
  QueryParameters fields;
  if (const std::string title = artworkTitle(variant); !title.empty()) {
    fields.emplace_back("title", title);
  }
  if (const std::string description = artworkDescription(variant); !description.empty()) {
    fields.emplace_back("description", description);
  }
  std::vector<std::string> tags;
  for (const std::string& tag : variant.tags) {
    tags.push_back(tag.find(' ') == std::string::npos ? tag : "\"" + tag + "\"");
  }
  if (!tags.empty()) fields.emplace_back("tags", joined(tags, " "));
  const bool isPublic =
      variant.visibility == Visibility::public_ || variant.visibility == Visibility::unlisted;
  const bool friends = variant.visibility == Visibility::followers;
  fields.emplace_back("is_public", isPublic ? "1" : "0");
  fields.emplace_back("is_friend", friends ? "1" : "0");
  fields.emplace_back("is_family", friends ? "1" : "0");
  const ArtworkMaturity maturity =
      variant.artwork ? variant.artwork->maturity : ArtworkMaturity::general;
  fields.emplace_back("safety_level", maturity == ArtworkMaturity::general  ? "1"
                                      : maturity == ArtworkMaturity::mature ? "2"
                                                                            : "3");
  const std::string type = variant.extraAs<std::string>("flickrContentType").value_or("art");
  fields.emplace_back("content_type", type == "photo" ? "1" : type == "screenshot" ? "2" : "3");
  fields.emplace_back("hidden", variant.visibility == Visibility::unlisted ? "2" : "1");
  return fields;
}

ProgressShape FlickrAdapter::progressShape(const PostVariant& variant) const {
  return ProgressShape::forVariant(variant, ProgressFamily::direct, true,
                                   static_cast<std::int64_t>(variant.media.size()));
}

std::optional<HandoffPlan> FlickrAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount&) const {
  std::vector<std::string> extra;
  if (variant.artwork) {
    const ArtworkMaturity maturity = variant.artwork->maturity;
    extra.push_back(
        "In the owner settings, set the content type to art or illustration and the safety level "
        "to **" +
        std::string(maturity == ArtworkMaturity::general  ? "Safe"
                    : maturity == ArtworkMaturity::mature ? "Moderate"
                                                          : "Restricted") +
        "**.");
  }
  return artworkHandoff(
      variant, "Click **Upload**.", "Flickr", "flickr", extra,
      settings_.hosts.web + "/photos/upload/",
      ArtworkHandoffOptions{.tagSeparator = " ",
                            .hasApp = true,
                            .androidPackage = "com.yahoo.mobile.client.android.flickr",
                            .browserExtensionFills = true});
}

// ---- Publishing ----

PublishResult FlickrAdapter::publishPost(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  if (auto refused = artHandoffPublishRefusal(account)) return *refused;
  const auto credentials = OAuth1Credentials::fromSecrets(secrets);
  if (!credentials) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth, .message = kFlickrNotSignedIn});
  }
  if (auto rejected = artworkRejection(validate(variant, account))) {
    return PublishResult::failure(*rejected);
  }
  const FlickrApi api(context,
                      FlickrCredentials{.appKey = credentials->consumerKey,
                                        .appSecret = credentials->consumerSecret,
                                        .token = credentials->token,
                                        .tokenSecret = credentials->tokenSecret},
                      settings_.hosts, settings_.nonce);
  const QueryParameters fields = uploadFields(variant);
  const std::size_t total = variant.media.size();
  const std::string nsid =
      lenient_json::text(lenient_json::at(account.config, "userNsid")).value_or("");
  const auto photoAddress = [&](const std::string& id) -> std::optional<std::string> {
    if (!checkedServerId(nsid)) return std::nullopt;
    return FlickrApi::photoUrl(nsid, id, settings_.hosts);
  };
  // An earlier attempt that broke off left these photos on Flickr: they are not sent again.
  std::vector<std::string> ids(
      variant.postedThreadIds.begin(),
      variant.postedThreadIds.begin() +
          static_cast<std::ptrdiff_t>(std::min(variant.postedThreadIds.size(), total)));
  for (std::size_t i = ids.size(); i < total; ++i) {
    const MediaAttachment& media = variant.media[i];
    const std::string label = "Uploading " + std::string(media.isVideo() ? "video" : "photo") +
                              " " + std::to_string(i + 1) + " of " + std::to_string(total);
    try {
      context.uploading(media, label);
      const MediaFile file = context.mediaFile(media);
      const TolvaraResponse answer = context.creating(
          label, [&] { return api.upload(media, file, fields); }, CreateOptions{.uploads = true});
      ids.push_back(photoIdOf(answer, context));
    } catch (const std::logic_error&) {
      throw;
    } catch (const std::exception& failure) {
      if (ids.empty()) {
        if (dynamic_cast<const OperationCancelledException*>(&failure) != nullptr) throw;
        return PublishResult::failure(flickrUploadError(failure));
      }
      return brokenOff(failure, i, total, ids, photoAddress(ids.front()));
    }
  }
  PublishOkDetails details;
  details.remoteUrl = photoAddress(ids.front());
  if (ids.size() > 1) details.threadRemoteIds = ids;
  return PublishResult::ok(ids.front(), std::move(details), context.clock());
}

PublishError FlickrAdapter::failureError(const std::exception& failure, const FailureSite&,
                                         AdapterContext&) const {
  return flickrUploadError(failure);
}

}  // namespace tolvara
