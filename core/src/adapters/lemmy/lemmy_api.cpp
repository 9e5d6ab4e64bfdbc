#include "adapters/lemmy/lemmy_api.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <regex>
#include <utility>

#include "adapters/instance_address.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "http/transport_error.h"
#include "http/transport_failures.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::size_t kLemmyRawLimit = 600;
constexpr const char* kLemmyExampleHost = "lemmy.world";

bool lemmyIsSuccess(int status) {
  return status >= 200 && status <= 299;
}

std::optional<std::string> lemmyText(const Json& object, const char* key) {
  auto value = lenient_json::text(lenient_json::at(object, key));
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The first of "message" and "msg" that says something beyond "ok".
std::optional<std::string> lemmyServerDetail(const Json& answer) {
  for (const char* key : {"message", "msg"}) {
    if (auto value = lemmyText(answer, key); value && *value != "ok") return value;
  }
  return std::nullopt;
}

std::optional<std::string> lemmyFriendlyText(const std::string& code) {
  static const std::array<std::pair<const char*, const char*>, 19> table{{
      {"incorrect_login", "Lemmy no longer accepts the stored login. Reconnect the account"},
      {"not_logged_in",
       "The stored login was signed out (password change or logout). Reconnect the account"},
      {"email_not_verified", "Verify your email address on your instance first"},
      {"registration_application_is_pending", "Your instance has not approved your account yet"},
      {"registration_denied", "Your instance denied your registration"},
      {"rate_limit_error",
       "Your instance is rate limiting posts (by default 6 posts per 10 minutes)"},
      {"invalid_post_title", "Lemmy refused the title (3 to 200 characters, one line)"},
      {"invalid_url", "Lemmy refused the link"},
      {"url_length_overflow", "The link is longer than 2000 characters"},
      {"invalid_body_field", "The text is longer than Lemmy allows"},
      {"blocked_url", "Your instance blocks this link"},
      {"language_not_allowed", "The community does not allow posts in this language"},
      {"couldnt_find_community", "Your instance cannot find that community"},
      {"only_mods_can_post_in_community", "Only moderators can post in this community"},
      {"site_ban", "Your account is banned on this instance"},
      {"person_is_banned_from_site", "Your account is banned on this instance"},
      {"banned_from_community", "You are banned from this community"},
      {"person_is_banned_from_community", "You are banned from this community"},
      {"deleted", "The community was deleted"},
  }};
  for (const auto& [key, text] : table) {
    if (code == key) return std::string(text);
  }
  return std::nullopt;
}

bool lemmyCodeIn(const std::optional<std::string>& code, std::initializer_list<const char*> codes) {
  return code &&
         std::any_of(codes.begin(), codes.end(), [&](const char* known) { return *code == known; });
}

Json lemmyCommunityObject(const Json& answer, const char* key) {
  const Json* holder = lenient_json::at(answer, key);
  const Json* community = holder ? lenient_json::at(*holder, "community") : nullptr;
  if (community && community->is_object()) {
    const Json* id = lenient_json::at(*community, "id");
    if (id && id->is_number()) return *community;
  }
  throw LemmyFormatError("no community in the response");
}

void lemmyReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string parseLemmyInstance(const std::string& input) {
  return parseInstanceAddress(input, std::string("Enter your instance, e.g. ") + kLemmyExampleHost);
}

std::optional<std::string> normalizeLemmyCommunity(const std::string& input,
                                                   const std::string& instanceHost) {
  const std::string text = trimSpace(input);
  if (text.empty()) return std::nullopt;
  std::string name;
  std::optional<std::string> host;
  if (text.find("://") != std::string::npos) {
    const auto url = Url::parse(text);
    if (!url || url->host.empty()) return std::nullopt;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= url->path.size()) {
      const std::size_t end = std::min(url->path.find('/', start), url->path.size());
      if (end > start) segments.push_back(url->path.substr(start, end - start));
      start = end + 1;
    }
    const auto marker = std::find_if(segments.begin(), segments.end(),
                                     [](const std::string& s) { return s == "c" || s == "m"; });
    if (marker == segments.end() || marker + 1 == segments.end()) return std::nullopt;
    name = percentDecode(*(marker + 1), false);
    host = asciiLower(url->host);
  } else {
    name = std::regex_replace(text, std::regex("^[!/]+"), "");
    name = std::regex_replace(name, std::regex("^[cm]/"), "");
  }
  if (const auto at = name.find('@'); at != std::string::npos) {
    const std::string remote = name.substr(at + 1);
    if (!std::regex_match(remote, std::regex("^[A-Za-z0-9.-]+(:[0-9]+)?$"))) return std::nullopt;
    host = asciiLower(remote);
    name = name.substr(0, at);
  }
  if (!std::regex_match(name, std::regex("^[A-Za-z0-9_]+$"))) return std::nullopt;
  name = asciiLower(name);
  if (!host || *host == asciiLower(instanceHost)) return name;
  return name + "@" + *host;
}

LemmyApi::LemmyApi(AdapterContext& context, std::string base, std::optional<std::string> jwt)
    : context_(context), base_(std::move(base)), jwt_(std::move(jwt)) {
  if (jwt_ && jwt_->empty()) jwt_.reset();
}

std::string LemmyApi::endpoint(const std::string& path, const QueryParameters& query) const {
  std::string out = base_ + "/api/v3/" + path;
  if (!query.empty()) out += "?" + TolvaraHttp::encodeForm(query);
  return out;
}

HttpHeaders LemmyApi::authHeaders() const {
  if (!jwt_) return {};
  return {{"Authorization", "Bearer " + *jwt_}};
}

HttpHeaders LemmyApi::storeHeaders() const {
  HttpHeaders headers = authHeaders();
  if (jwt_) headers["Cookie"] = "jwt=" + *jwt_;
  return headers;
}

Json LemmyApi::get(const std::string& path, const QueryParameters& query) const {
  return context_.http().get(endpoint(path, query), {.headers = authHeaders()}).jsonMap();
}

Json LemmyApi::post(const std::string& path, const Json& body) const {
  return context_.http().postJson(endpoint(path), body, {.headers = authHeaders()}).jsonMap();
}

Json LemmyApi::login(const std::string& user, const std::string& password,
                     const std::string& code) const {
  Json body = Json::object();
  body["username_or_email"] = user;
  body["password"] = password;
  if (!code.empty()) body["totp_2fa_token"] = code;
  body["stay_logged_in"] = true;
  return post("user/login", body);
}

void LemmyApi::logout() const {
  (void)post("user/logout", Json::object());
}

Json LemmyApi::getCommunity(const std::string& reference) const {
  return lemmyCommunityObject(get("community", {{"name", reference}}), "community_view");
}

Json LemmyApi::resolveCommunity(const std::string& reference) const {
  return lemmyCommunityObject(get("resolve_object", {{"q", "!" + reference}}), "community");
}

LemmyUpload LemmyApi::uploadMedia(const std::string& bytes, const std::string& mediaType,
                                  const std::string& fileName) const {
  SendOptions options;
  options.files = std::vector<HttpFilePart>{HttpFilePart{
      .field = "images[]", .bytes = bytes, .filename = fileName, .contentType = mediaType}};
  options.fields = FormFields{};
  options.headers = storeHeaders();
  options.timeout = std::chrono::minutes(5);
  const TolvaraResponse response = context_.http().send("POST", base_ + "/pictrs/image", options);
  const Json answer = response.jsonMap();
  if (auto address = lemmyText(answer, "image_url")) return LemmyUpload{.url = *address};
  std::optional<std::string> file;
  std::optional<std::string> deleteToken;
  if (const Json* files = lenient_json::at(answer, "files");
      files && files->is_array() && !files->empty() && (*files)[0].is_object()) {
    file = lemmyText((*files)[0], "file");
    deleteToken = lemmyText((*files)[0], "delete_token");
  }
  const auto msg = lemmyText(answer, "msg");
  if (msg == "ok" && file) {
    return LemmyUpload{.url = base_ + "/pictrs/image/" + percentEncode(*file),
                       .deleteToken = deleteToken,
                       .file = file};
  }
  throw AdapterException(masked(PublishError{
      .kind = PublishErrorKind::validation,
      .message = "Your instance did not accept the image" + (msg ? " (" + *msg + ")" : ""),
      .retryable = false,
      .statusCode = response.statusCode,
      .raw = boundedText(response.body(), kLemmyRawLimit)}));
}

bool LemmyApi::deleteUpload(const std::string& deleteToken, const std::string& file) const {
  // Both segments come from the server: encoded so that neither can leave its place in the path.
  const std::string address =
      base_ + "/pictrs/image/delete/" + percentEncode(deleteToken) + "/" + percentEncode(file);
  try {
    const auto response =
        context_.http().get(address, {.headers = storeHeaders(), .throwOnError = false});
    return lemmyIsSuccess(response.statusCode);
  } catch (const std::exception&) {
    return false;
  }
}

std::string LemmyApi::masked(std::string text) const {
  if (jwt_) lemmyReplaceAll(text, *jwt_, "***");
  return text;
}

PublishError LemmyApi::masked(PublishError error) const {
  error.message = masked(std::move(error.message));
  if (error.raw) error.raw = masked(std::move(*error.raw));
  return error;
}

void LemmyApi::rethrowGuarded(const std::string& label, const std::exception& failure) const {
  if (const auto* adapter = dynamic_cast<const AdapterException*>(&failure)) {
    throw AdapterException(masked(adapter->error()));
  }
  if (auto error = lemmyGuardedError(label, failure)) throw AdapterException(masked(*error));
  throw;
}

std::optional<std::string> lemmyErrorCode(const TolvaraResponse& response) {
  return lemmyText(response.jsonMap(), "error");
}

PublishError lemmyPublishError(const HttpFailure& failure, const std::string& label,
                               const Clock& clock) {
  const PublishError generic = failure.toPublishError(std::nullopt, clock);
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const auto code = lemmyErrorCode(response);
  const auto detail = lemmyServerDetail(response.jsonMap());
  const auto msg = [&](const std::string& fallback) {
    const std::string friendly =
        (code ? lemmyFriendlyText(*code) : std::nullopt).value_or(fallback);
    std::string out = label + ": " + friendly;
    if (detail && *detail != friendly) out += " (" + *detail + ")";
    return out;
  };
  PublishError error{.kind = generic.kind,
                     .message = generic.message,
                     .retryable = false,
                     .statusCode = status,
                     .raw = generic.raw};
  if (code == "rate_limit_error" || status == 429) {
    error.kind = PublishErrorKind::quota;
    error.message = msg("rate limited");
    error.retryable = true;
    error.retryAfter = response.retryAfter(clock);
    return error;
  }
  if (lemmyCodeIn(code, {"incorrect_login", "not_logged_in", "missing_totp_token",
                         "incorrect_totp_token", "email_not_verified",
                         "registration_application_is_pending", "registration_denied"})) {
    error.kind = PublishErrorKind::auth;
    error.message = msg(*code);
    error.notAllowed = lemmyCodeIn(
        code, {"email_not_verified", "registration_application_is_pending", "registration_denied"});
    return error;
  }
  if (lemmyCodeIn(code, {"site_ban", "banned_from_community", "person_is_banned_from_site",
                         "person_is_banned_from_community"})) {
    error.kind = PublishErrorKind::platform;
    error.message = msg(*code);
    return error;
  }
  if (lemmyCodeIn(code,
                  {"invalid_post_title", "invalid_url", "url_length_overflow", "url_without_domain",
                   "invalid_body_field", "blocked_url", "language_not_allowed",
                   "couldnt_find_community", "only_mods_can_post_in_community", "deleted",
                   "alt_text_length_overflow", "invalid_url_scheme"})) {
    error.kind = PublishErrorKind::validation;
    error.message = msg(*code);
    return error;
  }
  if (status == 413) {
    error.kind = PublishErrorKind::validation;
    error.message = label + ": the file is larger than your instance accepts";
    return error;
  }
  if (status == 404 && !code) {
    error.kind = PublishErrorKind::platform;
    error.message = label + ": endpoint not found; is this a Lemmy instance?";
    return error;
  }
  if (code && status < 500) {
    error.kind = status == 400 ? PublishErrorKind::validation : generic.kind;
    error.message = msg(*code);
    error.retryable = generic.retryable;
    error.notAllowed = generic.notAllowed;
    return error;
  }
  if (!code && detail && status < 500) {
    error.message = label + ": " + *detail;
    error.retryable = generic.retryable;
    error.notAllowed = generic.notAllowed;
    return error;
  }
  return generic;
}

std::optional<PublishError> lemmyGuardedError(const std::string& label,
                                              const std::exception& failure) {
  if (const auto* adapter = dynamic_cast<const AdapterException*>(&failure)) {
    return adapter->error();
  }
  // Cancellations keep their own wording.
  if (settledPublishError(failure)) return std::nullopt;
  if (const auto* http = dynamic_cast<const HttpFailure*>(&failure)) {
    return lemmyPublishError(*http, label);
  }
  if (dynamic_cast<const TimeoutFailure*>(&failure)) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = label + ": timed out",
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(failure)};
  }
  if (dynamic_cast<const HttpClientError*>(&failure) ||
      dynamic_cast<const SocketFailure*>(&failure)) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = label + ": network error",
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(failure)};
  }
  if (dynamic_cast<const LemmyFormatError*>(&failure) ||
      dynamic_cast<const Json::exception*>(&failure)) {
    return PublishError{.kind = PublishErrorKind::platform,
                        .message = label + ": unexpected response",
                        .retryable = false,
                        .raw = std::string(failure.what())};
  }
  return std::nullopt;
}

}  // namespace tolvara
