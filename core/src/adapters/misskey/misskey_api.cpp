#include "adapters/misskey/misskey_api.h"

#include <chrono>
#include <map>

#include "adapters/instance_address.h"
#include "adapters/lenient_json.h"
#include "http/tolvara_http.h"
#include "http/transport_error.h"
#include "util/url.h"

namespace tolvara {
namespace {

constexpr const char* kMisskeyExampleHost = "misskey.io";

std::optional<std::string> misskeyTextAt(const Json& object, const char* key) {
  const Json* value = lenient_json::at(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Sentence fragments for the codes a person can act on; no final full stop.
std::optional<std::string> misskeyFriendlyText(const std::optional<std::string>& code) {
  static const std::map<std::string, std::string> kTexts = {
      {"MAX_FILE_SIZE_EXCEEDED", "The file is larger than your instance allows"},
      {"NO_FREE_SPACE", "Your Drive on this instance is full; delete some files and try again"},
      {"UNALLOWED_FILE_TYPE", "Your instance does not accept this file type"},
      {"INAPPROPRIATE", "Your instance flagged the file as inappropriate"},
      {"CONTAINS_PROHIBITED_WORDS",
       "Your instance rejected the note because it contains a prohibited word"},
      {"CONTAINS_TOO_MANY_MENTIONS", "The note mentions more people than your instance allows"},
      {"PERMISSION_DENIED",
       "The access token lacks a permission. Generate a new token with write:notes, write:drive "
       "and read:account and reconnect"},
      {"AUTHENTICATION_FAILED",
       "The access token was rejected (revoked or mistyped). Reconnect the account"},
      {"CREDENTIAL_REQUIRED", "No access token was sent. Reconnect the account"},
      {"YOUR_ACCOUNT_SUSPENDED", "Your account on this instance is suspended"},
      {"YOUR_ACCOUNT_MOVED", "This account has moved to another server and can no longer post"},
      {"RATE_LIMIT_EXCEEDED", "Rate limit reached on this instance"}};
  if (!code) return std::nullopt;
  const auto found = kTexts.find(*code);
  if (found == kTexts.end()) return std::nullopt;
  return found->second;
}

bool misskeyCodeIn(const std::optional<std::string>& code, std::initializer_list<const char*> set) {
  if (!code) return false;
  for (const char* candidate : set) {
    if (*code == candidate) return true;
  }
  return false;
}

void misskeyMaskToken(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
}

}  // namespace

std::optional<MisskeyApiError> MisskeyApiError::fromResponse(const TolvaraResponse& response) {
  const Json body = response.jsonMap();
  const Json* error = lenient_json::at(body, "error");
  if (error == nullptr || !error->is_object()) return std::nullopt;
  MisskeyApiError result{.code = misskeyTextAt(*error, "code"),
                         .message = misskeyTextAt(*error, "message"),
                         .kind = misskeyTextAt(*error, "kind")};
  const Json* info = lenient_json::at(*error, "info");
  if (info != nullptr && info->is_object()) result.info = *info;
  return result;
}

std::string parseMisskeyInstance(const std::string& input) {
  return parseInstanceAddress(input,
                              std::string("Enter your instance, e.g. ") + kMisskeyExampleHost);
}

PublishError misskeyPublishError(const HttpFailure& failure, const std::string& label,
                                 Timestamp now) {
  const PublishError generic = failure.toPublishError(std::nullopt, [now] { return now; });
  const auto apiError = MisskeyApiError::fromResponse(failure.response());
  const int status = failure.response().statusCode;
  const std::optional<std::string> code = apiError ? apiError->code : std::nullopt;
  const std::optional<std::string> serverMessage = apiError ? apiError->message : std::nullopt;

  auto msg = [&](const std::string& fallback) {
    const auto friendly = misskeyFriendlyText(code);
    const std::string text = friendly.value_or(fallback);
    std::string suffix;
    if (serverMessage && !serverMessage->empty() && *serverMessage != text)
      suffix = " (" + *serverMessage + ")";
    return label + ": " + text + suffix;
  };
  auto made = [&](PublishErrorKind kind, std::string message, bool retryable) {
    return PublishError{.kind = kind,
                        .message = std::move(message),
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = generic.raw};
  };

  if ((code && *code == "RATE_LIMIT_EXCEEDED") || status == 429) {
    PublishError error = made(PublishErrorKind::quota, msg("rate limited"), true);
    error.retryAfter = failure.response().retryAfter([now] { return now; });
    if (!error.retryAfter && apiError) {
      const Json* reset = lenient_json::at(apiError->info, "resetMs");
      if (reset != nullptr && reset->is_number()) {
        const auto resetAt = Timestamp(
            std::chrono::microseconds(static_cast<std::int64_t>(reset->get<double>() * 1000.0)));
        const auto ahead =
            std::chrono::duration_cast<std::chrono::milliseconds>(resetAt - now).count();
        const std::int64_t seconds = ahead <= 0 ? 0 : (ahead + 999) / 1000;
        error.retryAfter = std::chrono::seconds(seconds);
      }
    }
    return error;
  }
  if (misskeyCodeIn(code, {"AUTHENTICATION_FAILED", "CREDENTIAL_REQUIRED", "PERMISSION_DENIED"}) ||
      status == 401) {
    PublishError error = made(PublishErrorKind::auth,
                              msg("the access token was rejected; reconnect the account"), false);
    error.notAllowed = code && *code == "PERMISSION_DENIED";
    return error;
  }
  if (misskeyCodeIn(code, {"YOUR_ACCOUNT_SUSPENDED", "YOUR_ACCOUNT_MOVED", "ROLE_PERMISSION_DENIED",
                           "YOU_HAVE_BEEN_BLOCKED", "USER_IS_DELETED"})) {
    return made(PublishErrorKind::platform, msg(*code), false);
  }
  if (misskeyCodeIn(
          code,
          {"INVALID_PARAM", "MAX_FILE_SIZE_EXCEEDED", "NO_FREE_SPACE", "UNALLOWED_FILE_TYPE",
           "INAPPROPRIATE", "INVALID_FILE_NAME", "NO_SUCH_FILE", "CONTAINS_PROHIBITED_WORDS",
           "CONTAINS_TOO_MANY_MENTIONS", "NO_SUCH_REPLY_TARGET", "NO_SUCH_RENOTE_TARGET",
           "NO_SUCH_CHANNEL", "CANNOT_REPLY_TO_AN_INVISIBLE_NOTE", "CANNOT_REPLY_TO_A_PURE_RENOTE",
           "CANNOT_REPLY_TO_SPECIFIED_VISIBILITY_NOTE_WITH_EXTENDED_VISIBILITY",
           "CANNOT_RENOTE_DUE_TO_VISIBILITY", "CANNOT_RENOTE_TO_A_PURE_RENOTE",
           "CANNOT_RENOTE_OUTSIDE_OF_CHANNEL", "CANNOT_CREATE_ALREADY_EXPIRED_POLL"})) {
    return made(PublishErrorKind::validation, msg(*code), false);
  }
  if (status == 413) {
    return made(PublishErrorKind::validation,
                label + ": the file is larger than this instance accepts", false);
  }
  if (status == 404 && !code) {
    return made(PublishErrorKind::platform,
                label +
                    ": endpoint not found; is this really a Misskey-API server (Misskey, "
                    "Sharkey, Firefish)?",
                false);
  }
  if (apiError && apiError->kind == "client" && status < 500) {
    return made(PublishErrorKind::validation, msg("HTTP " + std::to_string(status)), false);
  }
  if (serverMessage && status < 500 && generic.kind != PublishErrorKind::auth) {
    PublishError error = generic;
    error.message = msg(generic.message);
    return error;
  }
  return generic;
}

bool misskeyMimeAllowed(const std::string& mimeType, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    if (pattern == "*/*" || pattern == "*") return true;
    if (pattern.ends_with("/*")) {
      if (mimeType.starts_with(pattern.substr(0, pattern.size() - 1))) return true;
    } else if (pattern == mimeType) {
      return true;
    }
  }
  return false;
}

MisskeyApi::MisskeyApi(AdapterContext& context, std::string base, std::optional<std::string> token)
    : context_(context), base_(std::move(base)), token_(std::move(token)) {}

std::string MisskeyApi::endpoint(const std::string& path) const {
  Url address = Url::parse(base_).value_or(Url{});
  address.path = "/api/" + path;
  address.query.reset();
  address.fragment.reset();
  return address.toString();
}

Json MisskeyApi::call(const std::string& path, const Json& body) const {
  Json sent = body.is_object() ? body : Json::object();
  if (token_) sent["i"] = *token_;
  const TolvaraResponse response = context_.http().postJson(endpoint(path), sent);
  return response.json().value_or(Json());
}

Json MisskeyApi::callMap(const std::string& path, const Json& body) const {
  Json answer = call(path, body);
  return answer.is_object() ? answer : Json::object();
}

Json MisskeyApi::miauthCheck(const std::string& sessionId) const {
  // Anonymous: the session id is the credential here.
  const TolvaraResponse response =
      context_.http().postJson(endpoint("miauth/" + sessionId + "/check"), Json::object());
  return response.jsonMap();
}

Json MisskeyApi::uploadDriveFile(const MediaFile& file, const std::optional<std::string>& comment,
                                 const std::string& mimeType, const std::string& fileName,
                                 bool sensitive) const {
  FormFields fields;
  if (token_) fields.emplace_back("i", *token_);
  fields.emplace_back("name", fileName);
  if (comment && !comment->empty()) fields.emplace_back("comment", *comment);
  fields.emplace_back("isSensitive", sensitive ? "true" : "false");
  fields.emplace_back("force", "true");
  std::vector<HttpFilePart> files{HttpFilePart{.field = "file",
                                               .bytes = {},
                                               .filename = fileName,
                                               .contentType = mimeType,
                                               .file = file.path}};
  const TolvaraResponse response = context_.http().send("POST", endpoint("drive/files/create"),
                                                        {.fields = std::move(fields),
                                                         .files = std::move(files),
                                                         .retrySafe = true,
                                                         .timeout = std::chrono::minutes(10)});
  return response.jsonMap();
}

PublishError MisskeyApi::scrubbed(PublishError error) const {
  if (!token_) return error;
  misskeyMaskToken(error.message, *token_);
  if (error.raw) misskeyMaskToken(*error.raw, *token_);
  return error;
}

void MisskeyApi::rethrowClassified(const std::string& label, const std::exception& failure) const {
  if (const auto* http = dynamic_cast<const HttpFailure*>(&failure)) {
    throw AdapterException(scrubbed(misskeyPublishError(*http, label, context_.now())));
  }
  if (dynamic_cast<const TimeoutFailure*>(&failure) != nullptr) {
    throw AdapterException(scrubbed(PublishError{.kind = PublishErrorKind::network,
                                                 .message = label + ": timed out",
                                                 .retryable = true,
                                                 .raw = TolvaraHttp::transportDetails(failure)}));
  }
  if (dynamic_cast<const HttpClientError*>(&failure) != nullptr ||
      dynamic_cast<const SocketFailure*>(&failure) != nullptr) {
    throw AdapterException(scrubbed(PublishError{.kind = PublishErrorKind::network,
                                                 .message = label + ": network error",
                                                 .retryable = true,
                                                 .raw = TolvaraHttp::transportDetails(failure)}));
  }
  if (dynamic_cast<const nlohmann::json::exception*>(&failure) != nullptr ||
      dynamic_cast<const JsonReadError*>(&failure) != nullptr) {
    throw AdapterException(scrubbed(PublishError{.kind = PublishErrorKind::platform,
                                                 .message = label + ": unexpected response",
                                                 .retryable = false,
                                                 .raw = std::string(failure.what())}));
  }
}

}  // namespace tolvara
