#include "adapters/art/inkbunny_adapter.h"

#include "adapters/adapter_exception.h"
#include "adapters/art/art_api_support.h"
#include "adapters/art/artwork_checks.h"
#include "adapters/art/artwork_handoff.h"
#include "adapters/art/artwork_text.h"
#include "adapters/sign_in_policies.h"
#include "handoff/handoff_plan.h"
#include "http/http_failure.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kNotSignedIn = "Inkbunny is not signed in. Reconnect Inkbunny in Accounts.";
constexpr std::size_t kKeywordMinimum = 4;

std::string secretOf(const AccountSecrets& secrets, const std::string& key) {
  const auto found = secrets.find(key);
  return found == secrets.end() ? std::string() : found->second;
}

std::vector<std::string> keywordsOf(const PostVariant& variant) {
  std::vector<std::string> keywords;
  for (const std::string& tag : variant.tags) {
    const std::string clean = trimSpace(tag);
    if (!clean.empty()) keywords.push_back(clean);
  }
  return keywords;
}

PublishError notSignedIn() {
  return PublishError{.kind = PublishErrorKind::auth, .message = kNotSignedIn, .retryable = false};
}

}  // namespace

InkbunnyAdapter::InkbunnyAdapter() : InkbunnyAdapter(InkbunnyAdapterSettings{}) {}

InkbunnyAdapter::InkbunnyAdapter(InkbunnyAdapterSettings settings)
    : settings_(std::move(settings)) {}

PlatformDescriptor InkbunnyAdapter::makeDescriptor() const {
  return inkbunnyDescriptor(settings_.hosts);
}

std::vector<ConnectSpec> InkbunnyAdapter::connectSpecs() const {
  return inkbunnyConnectSpecs(settings_.hosts);
}

SignInPolicy InkbunnyAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::inkbunny(account);
}

// ---- Sign-in ----

ConnectResult InkbunnyAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    return artHandoffAccount("inkbunny", "Inkbunny (hand-off)", values, context.now());
  }
  if (tier != PlatformTier::openApi) throw artTierRefusal("Inkbunny", tier);
  const std::string username = artField(values, "username");
  const auto typed = values.find("password");
  const std::string password = typed == values.end() ? std::string() : typed->second;
  if (username.empty()) throw ConnectException("Enter your Inkbunny username", "username");
  if (password.empty()) throw ConnectException("Enter your Inkbunny password", "password");

  InkbunnySession session;
  try {
    session = InkbunnyApi(context, settings_.hosts).login(username, password);
  } catch (const InkbunnyException& refused) {
    throw ConnectException("Inkbunny did not sign you in: " + refused.message() +
                           ". Check the username and password, and that \"Enable API Access\" "
                           "is ticked in your Inkbunny account settings.");
  } catch (const HttpFailure& failure) {
    throw ConnectException("Inkbunny did not answer the sign-in (HTTP " +
                           std::to_string(failure.response().statusCode) + "). Try again.");
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw ConnectException("Could not reach Inkbunny (" + TolvaraHttp::transportMessage(failure) +
                           "). Check your connection and try again.");
  }

  ConnectedAccount account;
  account.id = "inkbunny:" + session.userId.value_or(asciiLower(username));
  account.platformId = "inkbunny";
  account.tier = PlatformTier::openApi;
  account.displayName = username;
  account.handle = username;
  account.profileUrl = settings_.hosts.web + "/" + username;
  account.createdAt = context.now();
  Json config = Json::object();
  config["username"] = username;
  if (session.userId) config["userId"] = *session.userId;
  account.config = std::move(config);
  // The password served the sign-in only.
  return ConnectResult{.account = std::move(account), .secrets = {{"sid", session.sid}}};
}

std::optional<AccountSecrets> InkbunnyAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext&) {
  if (account.tier != PlatformTier::openApi || !secretOf(secrets, "sid").empty()) {
    return std::nullopt;
  }
  throw AdapterException(notSignedIn());
}

void InkbunnyAdapter::disconnect(const ConnectedAccount&, const AccountSecrets& secrets,
                                 AdapterContext& context) {
  const std::string sid = secretOf(secrets, "sid");
  if (sid.empty()) return;
  try {
    InkbunnyApi(context, settings_.hosts).logout(sid);
  } catch (const std::exception& failure) {
    context.log().warn("Signing out of Inkbunny failed", failure);
  }
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> InkbunnyAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  std::vector<ValidationIssue> issues =
      validateArtwork(variant, accountDescriptor(account, own), account.tier);
  if (const std::size_t count = keywordsOf(variant).size(); count < kKeywordMinimum) {
    const std::size_t missing = kKeywordMinimum - count;
    issues.push_back(ValidationIssue::error(
        "inkbunny.keywords",
        "Inkbunny asks for at least " + std::to_string(kKeywordMinimum) + " keywords; add " +
            std::to_string(missing) + " more tag" + (missing == 1 ? "" : "s"),
        "tags"));
  }
  if (variant.artwork && variant.artwork->aiGenerated) {
    issues.push_back(ValidationIssue::info(
        "inkbunny.ai",
        "Inkbunny has no field for work made with AI; say so in the description or the keywords",
        "account"));
  }
  return issues;
}

std::optional<HandoffPlan> InkbunnyAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  std::vector<std::string> extra;
  if (variant.artwork) {
    switch (variant.artwork->maturity) {
      case ArtworkMaturity::general:
        extra.emplace_back("Leave the content ratings unticked.");
        break;
      case ArtworkMaturity::mature:
        extra.emplace_back(
            "Under the content ratings, tick **Nudity** (and anything else that applies).");
        break;
      case ArtworkMaturity::adult:
        extra.emplace_back(
            "Under the content ratings, tick **Sexual Themes** (and anything else that applies).");
        break;
    }
  }
  return artworkHandoff(
      variant, "Submit on Inkbunny.", "Inkbunny", "inkbunny", extra, settings_.hosts.web + "/",
      ArtworkHandoffOptions{.openStep = urlHost(settings_.hosts.web) +
                                        " opens (sign in if asked). Start a new submission with "
                                        "the upload wizard."});
}

// ---- Publishing ----

FormFields InkbunnyAdapter::editForm(const std::string& sid, const std::string& submissionId,
                                     const PostVariant& variant) {
  FormFields form{{"sid", sid},
                  {"submission_id", submissionId},
                  {"title", artworkTitle(variant)},
                  {"desc", artworkDescription(variant)},
                  {"keywords", joined(keywordsOf(variant), ",")}};
  if (const std::string type = trimSpace(variant.extraAs<std::string>("inkbunnyType").value_or(""));
      !type.empty()) {
    form.emplace_back("type", type);
  }
  const Visibility visibility = variant.visibility;
  form.emplace_back("visibility", visibility == Visibility::unlisted   ? "yes_nowatch"
                                  : visibility == Visibility::private_ ? "no"
                                                                       : "yes");
  if (visibility == Visibility::followers) form.emplace_back("friends_only", "yes");
  if (variant.extraAs<bool>("inkbunnyScraps").value_or(false)) form.emplace_back("scraps", "yes");
  const ArtworkDetails artwork = variant.artwork.value_or(ArtworkDetails{});
  if (artwork.maturity == ArtworkMaturity::mature) form.emplace_back("tag[2]", "yes");
  if (artwork.maturity == ArtworkMaturity::adult) form.emplace_back("tag[4]", "yes");
  return form;
}

PublishResult InkbunnyAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  if (auto refused = artHandoffPublishRefusal(account)) return *refused;
  const std::string sid = secretOf(secrets, "sid");
  if (sid.empty()) return PublishResult::failure(notSignedIn());
  if (auto rejected = artworkRejection(validate(variant, account))) {
    return PublishResult::failure(*rejected);
  }

  std::vector<InkbunnyFile> files;
  const std::size_t total = variant.media.size();
  for (std::size_t i = 0; i < total; ++i) {
    context.progress("Reading file " + std::to_string(i + 1) + " of " + std::to_string(total));
    files.push_back(
        InkbunnyFile{.media = &variant.media[i], .file = context.mediaFile(variant.media[i])});
  }
  const InkbunnyApi api(context, settings_.hosts);
  context.uploadingAll("Uploading to Inkbunny");
  // The upload itself makes the (hidden) submission: a lost answer may have made one, so it is
  // never sent again blindly.
  const std::string id = context.creating(
      "Uploading to Inkbunny", [&] { return api.upload(sid, files); },
      CreateOptions{.countsAsPosted = false, .uploads = true});
  const std::string url = InkbunnyApi::submissionUrl(id, settings_.hosts);

  try {
    context.creating("Filling in the submission", [&] { api.edit(editForm(sid, id, variant)); });
  } catch (const std::exception& failure) {
    // The files are on Inkbunny already: the result keeps the submission, and nothing is sent
    // again.
    const PublishError error =
        stepError(failure, "Finishing the Inkbunny submission", account, context);
    PublishError kept{.kind = error.kind,
                      .retryable = false,
                      .statusCode = error.statusCode,
                      .raw = error.raw,
                      .notAllowed = error.notAllowed,
                      .outcomeUnknown = error.outcomeUnknown};
    kept.message =
        error.outcomeUnknown
            ? error.message + " Your files are uploaded as submission " + id + " (" + url + ")."
            : error.clause() + ". Your files are uploaded as submission " + id +
                  ", which stays hidden: finish it on " + urlHost(settings_.hosts.web) + " (" +
                  url + ").";
    return PublishResult::partialFailure(std::move(kept), id, url);
  }
  return PublishResult::ok(id, PublishOkDetails{.remoteUrl = url}, context.clock());
}

PublishError InkbunnyAdapter::stepError(const std::exception& failure,
                                        const std::string& contextText,
                                        const ConnectedAccount& account,
                                        AdapterContext& context) const {
  if (const auto* refused = dynamic_cast<const InkbunnyException*>(&failure)) {
    return InkbunnyApi::mapError(*refused, contextText);
  }
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return answered->toPublishError(contextText, context.clock());
  }
  if (dynamic_cast<const AdapterException*>(&failure) == nullptr &&
      TolvaraHttp::isTransportError(failure)) {
    return PublishError{
        .kind = PublishErrorKind::network,
        .message = "Could not reach Inkbunny (" + TolvaraHttp::transportMessage(failure) + ")",
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)};
  }
  return errorOf(failure, FailureSite{.account = account}, context);
}

PublishError InkbunnyAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                           AdapterContext& context) const {
  if (dynamic_cast<const InkbunnyException*>(&failure) != nullptr ||
      dynamic_cast<const HttpFailure*>(&failure) != nullptr ||
      TolvaraHttp::isTransportError(failure)) {
    return stepError(failure, "Posting to Inkbunny", site.account, context);
  }
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = std::string("Inkbunny upload failed: ") + failure.what(),
                      .retryable = false,
                      .raw = std::string(failure.what())};
}

}  // namespace tolvara
