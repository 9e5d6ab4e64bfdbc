#include "adapters/lemmy/lemmy_adapter.h"

#include <cmath>
#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/lemmy/lemmy_checks.h"
#include "adapters/lemmy/lemmy_connect_forms.h"
#include "adapters/lemmy/lemmy_descriptor.h"
#include "adapters/lemmy/lemmy_handoff.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "audio/video_sound_check.h"
#include "auth/jwt_expiry.h"
#include "auth/oauth_tokens.h"
#include "media_hosts/media_host.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/cancellation_signal.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::size_t kLemmyAltLimit = 1500;
constexpr std::size_t kLemmyLinkLimit = 2000;
constexpr std::size_t kLemmyAnswerLimit = 600;

std::string lemmyFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

AdapterException lemmyFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = false});
}

std::optional<std::string> lemmyJsonText(const Json& object, const char* key) {
  auto text = lenient_json::text(lenient_json::at(object, key));
  if (text && text->empty()) return std::nullopt;
  return text;
}

const Json* lemmyObjectAt(const Json* object, const char* key) {
  const Json* value = object ? lenient_json::at(*object, key) : nullptr;
  return value && value->is_object() ? value : nullptr;
}

// A created post's id as Lemmy gives it: a positive whole number. A text, a fraction or a number
// beyond 2^53 names no Lemmy post (a fraction cut down would name another one).
std::optional<std::int64_t> lemmyPostId(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!(number >= 1 && number <= 9.0e15) || std::trunc(number) != number) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > 9'000'000'000'000'000ULL) {
    return std::nullopt;
  }
  const auto id = value->get<std::int64_t>();
  return id > 0 ? std::optional(id) : std::nullopt;
}

// The stored login token: the token set's access token, else an older "jwt" key.
std::optional<std::string> lemmyStoredToken(const AccountSecrets& secrets) {
  if (const auto tokens = OAuthTokens::fromSecrets(secrets);
      tokens && !tokens->accessToken.empty()) {
    return tokens->accessToken;
  }
  if (const auto found = secrets.find("jwt"); found != secrets.end() && !found->second.empty()) {
    return found->second;
  }
  return std::nullopt;
}

std::string lemmyAuthority(const std::string& instance) {
  const auto at = instance.find("://");
  return at == std::string::npos ? instance : instance.substr(at + 3);
}

bool lemmyPiefedProbe(AdapterContext& context, const std::string& instance) {
  try {
    const auto answer = context.http().get(instance + "/api/alpha/site", {.throwOnError = false});
    if (answer.statusCode < 200 || answer.statusCode > 299) return false;
    return answer.jsonMap().contains("site");
  } catch (const std::exception&) {
    return false;
  }
}

ConnectException lemmyLoginError(const HttpFailure& failure, const std::string& host,
                                 const std::string& instance, AdapterContext& context) {
  const auto code = lemmyErrorCode(failure.response());
  const int status = failure.response().statusCode;
  if (code == "incorrect_login")
    return ConnectException("Wrong username/email or password.", "password");
  if (code == "missing_totp_token") {
    return ConnectException(
        "This account uses two-factor authentication. Enter the current 6-digit code.", "totp");
  }
  if (code == "incorrect_totp_token") {
    return ConnectException("The two-factor code was wrong or expired. Enter the current code.",
                            "totp");
  }
  if (code == "email_not_verified") {
    return ConnectException(
        "Verify your email address first (check your inbox), then connect again.");
  }
  if (code == "registration_application_is_pending") {
    return ConnectException("Your account on " + host + " is still waiting for approval.");
  }
  if (code == "registration_denied") return ConnectException(host + " denied your registration.");
  if (code == "rate_limit_error") {
    return ConnectException("Too many attempts. Wait a few minutes and try again.");
  }
  if (status == 404 && !code) {
    if (lemmyPiefedProbe(context, instance)) {
      return ConnectException(host +
                              " runs PieFed, which TOLVARA does not support yet. Use the hand-off "
                              "option or a Lemmy account.");
    }
    return ConnectException(host +
                            " does not offer the Lemmy API. Mbin, Kbin and PieFed servers are not "
                            "supported yet.");
  }
  if (status == 401) return ConnectException("Wrong username/email or password.", "password");
  return ConnectException(host + " refused the login (HTTP " + std::to_string(status) +
                          (code ? ", " + *code : std::string()) + ").");
}

// Config keys of the default community.
Json lemmyCommunityKeys(const LemmyApi& api, const std::string& input, AdapterContext& context) {
  const auto reference = normalizeLemmyCommunity(input, api.host());
  if (!reference) {
    throw ConnectException("\"" + input + "\" is not a community. Write it as !name@instance.",
                           "community");
  }
  Json community;
  try {
    community = resolveLemmyCommunity(api, *reference, context);
  } catch (const AdapterException& failure) {
    throw ConnectException(failure.error().message, "community");
  }
  Json keys = Json::object();
  keys["community"] = *reference;
  keys["communityId"] = lemmyIntegerOf(lenient_json::at(community, "id")).value_or(0);
  if (auto title = lemmyJsonText(community, "title")) keys["communityTitle"] = *title;
  return keys;
}

Json lemmyLanguageMap(const Json& site) {
  Json out = Json::object();
  const Json* all = lenient_json::at(site, "all_languages");
  if (!all || !all->is_array()) return out;
  std::vector<std::int64_t> allowed;
  if (const Json* discussion = lenient_json::at(site, "discussion_languages");
      discussion && discussion->is_array()) {
    for (const Json& id : *discussion) {
      if (id.is_number_integer()) allowed.push_back(id.get<std::int64_t>());
    }
  }
  for (const Json& entry : *all) {
    if (!entry.is_object()) continue;
    const auto id = lemmyIntegerOf(lenient_json::at(entry, "id"));
    const auto code = lemmyJsonText(entry, "code");
    if (!id || *id == 0 || !code || *code == "und") continue;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), *id) == allowed.end()) {
      continue;
    }
    out[asciiLower(*code)] = *id;
  }
  return out;
}

bool lemmyIsSoundVideo(const MediaAttachment& media) {
  if (media.kind() != MediaKind::video || !media.generated || !media.renderParameters) {
    return false;
  }
  const auto kind = lenient_json::text(lenient_json::at(*media.renderParameters, "kind"));
  return kind == "audioVideo";
}

std::string lemmyFileName(const MediaAttachment& media) {
  if (media.fileName && !media.fileName->empty()) return *media.fileName;
  std::string extension = media.mimeType.substr(media.mimeType.rfind('/') + 1);
  if (extension == "jpeg") extension = "jpg";
  return media.id + "." + extension;
}

}  // namespace

Json resolveLemmyCommunity(const LemmyApi& api, const std::string& reference,
                           AdapterContext& context) {
  const std::string host = api.host();
  context.progress("Looking up community " + reference);
  try {
    return api.getCommunity(reference);
  } catch (const HttpFailure& failure) {
    const bool missing = failure.response().statusCode == 404 ||
                         lemmyErrorCode(failure.response()) == "couldnt_find_community";
    if (!missing)
      throw AdapterException(api.masked(lemmyPublishError(failure, "Community lookup")));
  } catch (const LemmyFormatError&) {
    // Not found: fall through to the remote lookup.
  } catch (const AdapterException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                        .message = "Community lookup: could not reach " + host,
                                        .retryable = true,
                                        .raw = TolvaraHttp::transportDetails(failure)});
  }
  const bool remote = reference.find('@') != std::string::npos;
  if (remote && api.loggedIn()) {
    try {
      return api.guard("Community lookup", [&] { return api.resolveCommunity(reference); });
    } catch (const AdapterException& failure) {
      if (failure.error().kind != PublishErrorKind::validation &&
          failure.error().statusCode != 404) {
        throw;
      }
    }
  }
  throw lemmyFailure(PublishErrorKind::validation,
                     host + " cannot find the community !" + reference +
                         (remote ? "" : "@" + host) + ". Check the spelling" +
                         (remote ? ", or open it once on the website so your instance learns "
                                   "about it"
                                 : "") +
                         ".");
}

PlatformDescriptor LemmyAdapter::makeDescriptor() const {
  return lemmyDescriptor();
}

std::vector<ConnectSpec> LemmyAdapter::connectSpecs() const {
  return lemmyConnectSpecs();
}

SignInPolicy LemmyAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::lemmy(account);
}

// ---- Sign-in ----

ConnectResult LemmyAdapter::connect(PlatformTier tier, const FormValues& values,
                                    AdapterContext& context) {
  const std::string instance = parseLemmyInstance(lemmyFormValue(values, "instance"));
  const std::string host = urlHost(instance);
  const std::string communityInput = trimSpace(lemmyFormValue(values, "community"));
  ConnectedAccount account;
  account.platformId = "lemmy";
  account.createdAt = now();
  Json config = Json::object();
  config["instance"] = instance;
  config["host"] = host;

  if (tier == PlatformTier::handoff) {
    if (!communityInput.empty()) {
      config.update(lemmyCommunityKeys(LemmyApi(context, instance), communityInput, context));
    }
    account.id = "lemmy-handoff:" + lemmyAuthority(instance);
    account.displayName = host + " (hand-off)";
    account.profileUrl = instance;
    account.tier = PlatformTier::handoff;
    account.config = config;
    return ConnectResult{.account = account, .secrets = {}};
  }
  if (tier != PlatformTier::openApi) {
    throw ConnectException("Lemmy does not support the " + std::string(enumLabel(tier)) + " tier");
  }
  const std::string user = trimSpace(lemmyFormValue(values, "username"));
  if (user.empty()) throw ConnectException("Enter your Lemmy username or email", "username");
  const std::string password = lemmyFormValue(values, "password");
  if (password.empty()) throw ConnectException("Enter your Lemmy password", "password");
  const std::string code =
      std::regex_replace(lemmyFormValue(values, "totp"), std::regex(R"(\s)"), "");

  context.progress("Logging in to " + host);
  Json login;
  try {
    login = LemmyApi(context, instance).login(user, password, code);
  } catch (const HttpFailure& failure) {
    throw lemmyLoginError(failure, host, instance, context);
  } catch (const ConnectException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }
  const auto jwt = lemmyJsonText(login, "jwt");
  if (!jwt) {
    const Json* sent = lenient_json::at(login, "verify_email_sent");
    if (sent && sent->is_boolean() && sent->get<bool>()) {
      throw ConnectException(
          "Lemmy sent you a verification email. Confirm your address, then connect again.");
    }
    throw ConnectException("Your account on " + host +
                           " is waiting for approval. Connect again once it is approved.");
  }
  const LemmyApi api(context, instance, *jwt);
  Json site = Json::object();
  context.progress("Reading your account");
  try {
    site = api.get("site");
  } catch (const std::exception& failure) {
    context.log().warn("Lemmy /site failed on " + host + ": " + api.masked(failure.what()));
  }
  Json communityKeys = Json::object();
  if (!communityInput.empty()) communityKeys = lemmyCommunityKeys(api, communityInput, context);
  const Json* person =
      lemmyObjectAt(lemmyObjectAt(lemmyObjectAt(&site, "my_user"), "local_user_view"), "person");

  std::string name;
  if (auto known = person ? lemmyJsonText(*person, "name") : std::nullopt) {
    name = *known;
  } else if (user.find('@') == std::string::npos) {
    name = user;
  } else {
    throw ConnectException(
        "Logged in, but the instance did not say who you are. Use your username instead of your "
        "email.",
        "username");
  }
  const auto shown = person ? lemmyJsonText(*person, "display_name") : std::nullopt;
  account.id = "lemmy:" + name + "@" + lemmyAuthority(instance);
  account.displayName = shown.value_or(name) + " (" + host + ")";
  account.handle = "@" + name + "@" + host;
  if (person) account.avatarUrl = lemmyJsonText(*person, "avatar");
  account.profileUrl = instance + "/u/" + name;
  account.tier = PlatformTier::openApi;
  config["username"] = name;
  config["authMethod"] = "password";
  if (person) {
    if (auto id = lemmyIntegerOf(lenient_json::at(*person, "id"))) config["personId"] = *id;
  }
  if (const Json* siteObject = lemmyObjectAt(lemmyObjectAt(&site, "site_view"), "site")) {
    if (auto siteName = lemmyJsonText(*siteObject, "name")) config["siteName"] = *siteName;
  }
  if (auto version = lemmyJsonText(site, "version")) config["version"] = *version;
  if (Json languages = lemmyLanguageMap(site); !languages.empty()) {
    config["languages"] = languages;
  }
  config.update(communityKeys);
  account.config = config;

  OAuthTokens tokens;
  tokens.accessToken = *jwt;
  tokens.expiresAt = jwtSignInEnd(*jwt, now());
  tokens.tokenType = "Bearer";
  return ConnectResult{.account = account, .secrets = tokens.toSecrets()};
}

std::optional<AccountSecrets> LemmyAdapter::refreshSecrets(const ConnectedAccount& account,
                                                           const AccountSecrets& secrets,
                                                           AdapterContext&) {
  if (account.tier == PlatformTier::openApi && !lemmyStoredToken(secrets)) {
    throw lemmyFailure(PublishErrorKind::auth, "No Lemmy login stored; reconnect the account");
  }
  return std::nullopt;
}

std::optional<bool> LemmyAdapter::canReadSignIn(const ConnectedAccount& account) const {
  return account.tier == PlatformTier::openApi;
}

std::optional<SignInServerRead> LemmyAdapter::readSignIn(
    const ConnectedAccount&, const std::map<std::string, std::string>& secrets, AdapterContext*) {
  const auto token = lemmyStoredToken(secrets);
  if (!token) return std::nullopt;
  const Timestamp at = now();
  const auto end = jwtSignInEnd(*token, at);
  if (!end) return std::nullopt;
  return SignInServerRead{.readAt = at, .accessExpiresAt = end, .isValid = true};
}

void LemmyAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                              AdapterContext& context) {
  const auto token = lemmyStoredToken(secrets);
  const std::string instance = account.configString("instance");
  if (!token || instance.empty()) return;
  const LemmyApi api(context, instance, token);
  try {
    api.logout();
  } catch (const std::exception& failure) {
    context.log().warn("Lemmy logout failed: " + api.masked(failure.what()));
  }
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> LemmyAdapter::validate(const PostVariant& variant,
                                                    const ConnectedAccount& account) const {
  return lemmyValidate(variant, account);
}

std::optional<HandoffPlan> LemmyAdapter::buildHandoff(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  return lemmyHandoff(variant, account);
}

// ---- Publishing ----

std::string LemmyAdapter::uploadMedia(const LemmyApi& api, const MediaAttachment& media,
                                      const std::string& bytes, AdapterContext& context) const {
  const LemmyUpload upload = api.guard("Lemmy image upload", [&] {
    return api.uploadMedia(bytes, media.mimeType, lemmyFileName(media));
  });
  if (!lemmyIsSoundVideo(media)) return upload.url;
  std::optional<bool> sound;
  try {
    const std::string back = context.http().download(upload.url);
    sound =
        videoHasSound(ByteSpan(reinterpret_cast<const std::uint8_t*>(back.data()), back.size()));
  } catch (const std::exception& failure) {
    context.log().warn("Could not read the uploaded video back to check its sound: " +
                       api.masked(failure.what()));
  }
  if (sound != false) return upload.url;
  const std::string uploadHost = urlHost(upload.url);
  context.log().warn(uploadHost + " removed the sound from the uploaded video");
  if (upload.deleteToken && upload.file && !api.deleteUpload(*upload.deleteToken, *upload.file)) {
    context.log().warn("Could not delete the silent upload on " + uploadHost);
  }
  const auto& mediaHost = context.mediaHost();
  if (!mediaHost) {
    throw lemmyFailure(
        PublishErrorKind::configuration,
        uploadHost +
            " removes the sound from uploaded videos, so the track would not play there. "
            "Set up a media host in Settings > Media hosting, and TOLVARA links the video "
            "with its sound instead.");
  }
  context.uploading(media, "Uploading the video to " + mediaHost->name() + ", with its sound");
  return hostPermanently(*mediaHost, media, "Lemmy", context);
}

PublishResult LemmyAdapter::publishPost(const PostVariant& variant, const ConnectedAccount& account,
                                        const AccountSecrets& secrets, AdapterContext& context) {
  try {
    const PostVariant withLinks = withAudioLinks(variant, context, true, "Lemmy");
    return publishSteps(withLinks, account, secrets, context);
  } catch (const AdapterException& failure) {
    context.log().warn("Lemmy publish failed: " + failure.error().message);
    return PublishResult::failure(failure.error());
  }
}

PublishResult LemmyAdapter::publishSteps(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    throw lemmyFailure(PublishErrorKind::unsupported,
                       "Hand-off accounts publish through the web composer");
  }
  const std::string instance = account.configString("instance");
  if (instance.empty()) {
    throw lemmyFailure(PublishErrorKind::configuration,
                       "This Lemmy account has no instance; reconnect it");
  }
  const auto token = lemmyStoredToken(secrets);
  if (!token) {
    throw lemmyFailure(PublishErrorKind::auth, "No Lemmy login stored; reconnect the account");
  }
  const LemmyApi api(context, instance, token);
  const std::string host = api.host();
  const std::string title = lemmyCleanTitle(variant.title);
  if (codePointCount(title) < 3) {
    throw lemmyFailure(PublishErrorKind::validation,
                       "Lemmy posts need a title of at least 3 characters");
  }

  // Community id.
  std::int64_t communityId = 0;
  const auto target = lemmyCommunityTarget(variant, account);
  if (!target) {
    throw lemmyFailure(PublishErrorKind::configuration,
                       "No Lemmy community chosen. Set a default community on the account or "
                       "pick one for this post.");
  }
  if (const auto* id = std::get_if<std::int64_t>(&*target)) {
    communityId = *id;
  } else {
    const std::string& text = std::get<std::string>(*target);
    const auto reference = normalizeLemmyCommunity(text, host);
    if (!reference) {
      throw lemmyFailure(PublishErrorKind::validation,
                         "\"" + text + "\" is not a Lemmy community (write it as !name@instance)");
    }
    const auto stored = lemmyIntegerOf(lenient_json::at(account.config, "communityId"));
    if (stored && account.configString("community") == *reference) {
      communityId = *stored;
    } else {
      const Json community = resolveLemmyCommunity(api, *reference, context);
      communityId = lemmyIntegerOf(lenient_json::at(community, "id")).value_or(0);
    }
  }

  // The first attachment only. A retry uses the file an earlier attempt left on the instance:
  // uploading it again would orphan the first copy and count against the image store's limit.
  const std::string scope = KeptUploads::scope(account.id, variant.postId);
  std::optional<std::string> imageAddress;
  std::optional<std::string> altText;
  if (variant.hasMedia()) {
    const MediaAttachment& media = variant.media.front();
    const bool video = media.kind() == MediaKind::video;
    context.uploading(media, std::string("Uploading ") + (video ? "video" : "image") + " 1 of 1");
    const std::string bytes = context.readMedia(media);
    uploads_.dropOlderThan(context.now());
    const std::string key = KeptUploads::uploadKey(
        scope, 0, 0, media.id, static_cast<std::int64_t>(bytes.size()), media.altText);
    if (auto kept = uploads_.mediaId(key)) {
      context.log().info(media.fileName.value_or(media.id) + " reached " + host +
                         " in an earlier attempt; using it as it is");
      imageAddress = *kept;
    } else {
      imageAddress = uploadMedia(api, media, bytes, context);
      uploads_.store(key, context.now(), *imageAddress);
    }
    if (media.altText) {
      std::string alt = trimSpace(*media.altText);
      if (utf16Length(alt) > kLemmyAltLimit) alt = firstUtf16Units(alt, kLemmyAltLimit);
      if (!alt.empty()) altText = alt;
    }
  }

  const auto link = lemmyLink(variant);
  std::string body = lemmyBody(variant);
  const std::optional<std::string> postAddress = link ? link : imageAddress;
  if (link && imageAddress) {
    std::string alt = altText.value_or("");
    for (char& c : alt) {
      if (c == '[' || c == ']' || c == '\r' || c == '\n') c = ' ';
    }
    std::string image = "![" + trimSpace(alt) + "](" + *imageAddress + ")";
    body = body.empty() ? image : image + "\n\n" + body;
  }
  if (postAddress && utf16Length(*postAddress) > kLemmyLinkLimit) {
    throw lemmyFailure(PublishErrorKind::validation, "The link is longer than 2000 characters");
  }
  const auto languageId = lemmyLanguageId(variant, account);
  const bool nsfw = lemmyNsfw(variant);

  const auto requestBody = [&](bool withLanguage) {
    Json out = Json::object();
    out["name"] = title;
    out["community_id"] = communityId;
    if (postAddress) out["url"] = *postAddress;
    if (!body.empty()) out["body"] = body;
    if (altText && !link) out["alt_text"] = *altText;
    out["nsfw"] = nsfw;
    if (withLanguage && languageId) out["language_id"] = *languageId;
    return out;
  };
  const Json answer = api.guard("Lemmy post", [&] {
    return context.creating("Creating the post", [&] {
      try {
        return api.post("post", requestBody(true));
      } catch (const HttpFailure& failure) {
        if (!languageId || lemmyErrorCode(failure.response()) != "language_not_allowed") throw;
        context.log().info("Community does not allow language " + std::to_string(*languageId) +
                           "; posting without a language");
        return api.post("post", requestBody(false));
      }
    });
  });
  // Lemmy made the post: an answer that does not name it by a usable id leaves it live but
  // unknown here, and a Retry could post it twice.
  const Json* post = lemmyObjectAt(lemmyObjectAt(&answer, "post_view"), "post");
  const Json* given = post ? lenient_json::at(*post, "id") : nullptr;
  const auto id = lemmyPostId(given);
  if (!id) {
    if (given == nullptr || given->is_null()) {
      throw AdapterException(
          context.outcomeUnknownError("Lemmy did not return the created post: " +
                                      boundedText(answer.dump(), kLemmyAnswerLimit)));
    }
    throw AdapterException(refusedPostIdError(
        context, given->is_string() ? given->get<std::string>() : given->dump()));
  }
  uploads_.dropPost(scope);
  context.log().info("Posted to community " + std::to_string(communityId) + " on " + host +
                     " as post " + std::to_string(*id));
  return PublishResult::ok(std::to_string(*id),
                           PublishOkDetails{.remoteUrl = instance + "/post/" + std::to_string(*id)},
                           clock_);
}

}  // namespace tolvara
