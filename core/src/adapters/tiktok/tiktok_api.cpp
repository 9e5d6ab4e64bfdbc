#include "adapters/tiktok/tiktok_api.h"

#include <stdexcept>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "auth/pkce_pair.h"
#include "http/http_failure.h"
#include "util/bounded_text.h"
#include "util/digest.h"
#include "util/secure_random.h"
#include "util/timestamp.h"
#include "util/url.h"

namespace tolvara {
namespace {

std::string textOf(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

Json tiktokCall(AdapterContext& context, const std::string& method, const std::string& uri,
                const std::string& accessToken, const std::string& what,
                const TikTokCallOptions& options) {
  HttpHeaders headers{{"Authorization", "Bearer " + accessToken}};
  if (options.body) headers["Content-Type"] = "application/json; charset=UTF-8";
  TolvaraResponse answer;
  try {
    if (method == "GET") {
      answer = context.http().get(uri, {.headers = headers, .throwOnError = false});
    } else {
      answer = context.http().send(method, uri,
                                   {.jsonBody = options.body.value_or(Json::object()),
                                    .headers = headers,
                                    .throwOnError = false});
    }
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (auto error = tiktokNetworkError(failure, what)) throw AdapterException(*error);
    throw;
  }
  const Json body = answer.jsonMap();
  const Json error =
      body.contains("error") && body["error"].is_object() ? body["error"] : Json::object();
  const bool ok2xx = answer.statusCode >= 200 && answer.statusCode <= 299;
  std::string code = textOf(error, "code");
  if (!(error.contains("code") && error["code"].is_string())) code = ok2xx ? "ok" : "";
  if (ok2xx && code == "ok") {
    return body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
  }
  std::optional<PublishError> base;
  if (!ok2xx) base = HttpFailure(answer).toPublishError(what, context.clock());
  throw AdapterException(mapTikTokError(code, what, base, textOf(error, "message"),
                                        boundedText(answer.body()),
                                        answer.retryAfter(context.clock()), answer.statusCode));
}

PublishError mapTikTokError(const std::string& code, const std::string& what,
                            const std::optional<PublishError>& base, const std::string& message,
                            const std::string& snippet,
                            std::optional<std::chrono::microseconds> retryAfter, int status) {
  const std::string detail = message.empty() ? code : code + ": " + message;
  const std::string generic = what + " failed (" + detail + ")";
  PublishError e{.statusCode = status, .raw = snippet};
  const auto set = [&](PublishErrorKind kind, std::string text, bool retryable,
                       std::optional<std::chrono::microseconds> wait = std::nullopt) {
    e.kind = kind;
    e.message = std::move(text);
    e.retryable = retryable;
    e.retryAfter = wait;
    return e;
  };
  if (code == "access_token_invalid") {
    return set(PublishErrorKind::auth,
               "TikTok access token is invalid or expired; reconnect the account", false);
  }
  if (code == "scope_not_authorized") {
    e.notAllowed = true;
    return set(PublishErrorKind::auth,
               "TikTok did not grant the video.publish / video.upload permission; reconnect and "
               "tick every permission",
               false);
  }
  if (code == "rate_limit_exceeded") {
    return set(PublishErrorKind::quota, "TikTok rate limit hit (" + what + ")", true,
               retryAfter.value_or(std::chrono::seconds(60)));
  }
  if (code == "spam_risk_too_many_posts") {
    return set(PublishErrorKind::quota,
               "This TikTok account reached its daily posting cap; try again tomorrow", true,
               retryAfter);
  }
  if (code == "spam_risk_too_many_pending_share") {
    return set(PublishErrorKind::quota,
               "TikTok allows at most 5 pending drafts per 24 hours; finish or delete some in the "
               "TikTok inbox",
               true, retryAfter);
  }
  if (code == "reached_active_user_cap") {
    return set(PublishErrorKind::quota,
               "Your TikTok developer app reached its daily limit of posting users", true,
               retryAfter);
  }
  if (code == "spam_risk_user_banned_from_posting") {
    return set(PublishErrorKind::platform, "TikTok has banned this account from posting", false);
  }
  if (code == "unaudited_client_can_only_post_to_private_accounts") {
    return set(PublishErrorKind::configuration,
               "Your TikTok app is not audited, so TikTok only accepts posts to a PRIVATE "
               "account. Switch the TikTok account to private (Settings > Privacy) or pass "
               "TikTok's Content Posting audit.",
               false);
  }
  if (code == "url_ownership_unverified") {
    return set(PublishErrorKind::configuration,
               "TikTok refused to fetch the photos: verify the media host's domain or URL prefix "
               "in your TikTok developer app",
               false);
  }
  if (code == "privacy_level_option_mismatch") {
    return set(PublishErrorKind::validation,
               "The chosen TikTok privacy level is not allowed for this account", false);
  }
  if (code == "app_version_check_failed") {
    return set(PublishErrorKind::validation,
               "Photo drafts need version 31.8 or newer of TikTok's mobile app", false);
  }
  if (code == "invalid_param") return set(PublishErrorKind::validation, generic, false);
  if (code == "internal_error") return set(PublishErrorKind::network, generic, true, retryAfter);
  if (base) return *base;
  return set(PublishErrorKind::platform, generic, false);
}

std::optional<PublishError> tiktokNetworkError(const std::exception& failure,
                                               const std::string& what) {
  if (const auto* adapter = dynamic_cast<const AdapterException*>(&failure)) {
    return adapter->error();
  }
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return answered->toPublishError(what);
  }
  if (TolvaraHttp::isTransportError(failure)) {
    return PublishError{
        .kind = PublishErrorKind::network,
        .message = what + ": network error (" + TolvaraHttp::transportMessage(failure) + ")",
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)};
  }
  return std::nullopt;
}

OAuthTokens tiktokTokenRequest(AdapterContext& context, const TikTokHosts& hosts,
                               const FormFields& form) {
  TolvaraResponse answer;
  try {
    answer = context.http().postForm(
        TikTokEndpoints{hosts}.token(), form,
        {.headers = {{"Accept", "application/json"}}, .throwOnError = false});
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (auto error = tiktokNetworkError(failure, "TikTok token request")) {
      throw AdapterException(*error);
    }
    throw;
  }
  const Json body = answer.jsonMap();
  const int status = answer.statusCode;
  if (status >= 200 && status <= 299 && body.contains("access_token") &&
      body["access_token"].is_string()) {
    return OAuthTokens::fromTokenResponse(body, context.now());
  }
  std::string error = textOf(body, "error");
  if (error.empty()) error = "http_" + std::to_string(status);
  const std::string description = textOf(body, "error_description");
  const std::string snippet = boundedText(answer.body());
  const auto wait = answer.retryAfter(context.clock());
  if (status >= 500 || error == "server_error" || error == "temporarily_unavailable") {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::network,
                     .message = "TikTok token endpoint unavailable (" + error + ")",
                     .retryable = true,
                     .statusCode = status,
                     .raw = snippet,
                     .retryAfter = wait});
  }
  if (status == 429) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::quota,
                                        .message = "TikTok token endpoint rate limited",
                                        .retryable = true,
                                        .statusCode = 429,
                                        .raw = snippet,
                                        .retryAfter = wait.value_or(std::chrono::seconds(60))});
  }
  throw AdapterException(PublishError{.kind = PublishErrorKind::auth,
                                      .message = "TikTok refused the sign-in (" + error +
                                                 (description.empty() ? "" : ": " + description) +
                                                 "). Reconnect the account.",
                                      .statusCode = status,
                                      .raw = snippet});
}

AccountSecrets tiktokTokensToSecrets(const OAuthTokens& tokens, const AccountSecrets& previous,
                                     Timestamp now) {
  AccountSecrets secrets = tokens.toSecrets(previous);
  if (const auto lifetime =
          lenient_json::integer(lenient_json::at(tokens.raw, "refresh_expires_in"))) {
    secrets["refresh_expires_at"] = formatTimestamp(clampedLater(now, clampedSeconds(*lifetime)));
  }
  if (const std::string openId = textOf(tokens.raw, "open_id"); !openId.empty()) {
    secrets["open_id"] = openId;
  }
  return secrets;
}

std::string tiktokCodeChallenge(const std::string& verifier) {
  return sha256Hex(verifier);
}

AuthorizationRequest buildTikTokAuthorizationRequest(const TikTokHosts& hosts,
                                                     const std::string& clientKey,
                                                     const std::string& redirect) {
  PkcePair pkce = PkcePair::generate();
  pkce.challenge = tiktokCodeChallenge(pkce.verifier);
  AuthorizationRequest request{.url = "", .state = randomState(), .pkce = pkce};
  request.url = TikTokEndpoints{hosts}.authorize() + "?" +
                encodeQuery({{"client_key", clientKey},
                             {"response_type", "code"},
                             {"scope", "user.info.basic,video.publish,video.upload"},
                             {"redirect_uri", redirect},
                             {"state", request.state},
                             {"code_challenge", pkce.challenge},
                             {"code_challenge_method", "S256"}});
  return request;
}

Json TikTokChunkPlan::toSourceInfo() const {
  return Json{{"source", "FILE_UPLOAD"},
              {"video_size", videoSize},
              {"chunk_size", chunkSize},
              {"total_chunk_count", chunkCount}};
}

TikTokChunkPlan planTikTokChunks(std::int64_t size) {
  if (size <= 0) throw std::invalid_argument("size: empty video");
  if (size <= 64'000'000) return TikTokChunkPlan{size, size, 1};
  const std::int64_t chunk = 16'777'216;
  return TikTokChunkPlan{size, chunk, size / chunk};
}

PublishError chunkUploadError(const TolvaraResponse& response, std::int64_t index,
                              std::int64_t count) {
  const std::string what = "TikTok video upload (chunk " + std::to_string(index + 1) + " of " +
                           std::to_string(count) + ")";
  const std::string snippet = boundedText(response.body());
  const int status = response.statusCode;
  const auto error = [&](PublishErrorKind kind, const std::string& tail, bool retryable) {
    return PublishError{.kind = kind,
                        .message = what + ": " + tail,
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = snippet};
  };
  switch (status) {
    case 403:
      return error(PublishErrorKind::platform, "the upload link expired (1 hour limit); try again",
                   true);
    case 404:
      return error(PublishErrorKind::platform, "TikTok has no upload task for this link", false);
    case 416:
      return error(PublishErrorKind::platform, "byte range out of step with TikTok", false);
    case 400:
      return error(PublishErrorKind::validation, "TikTok rejected the chunk headers", false);
    default:
      return HttpFailure(response).toPublishError(what);
  }
}

PublishError mapTikTokFailReason(const std::string& reason) {
  const std::string message = "TikTok could not publish the post (" + reason + ")";
  const auto endsWith = [&](const std::string& tail) {
    return reason.size() >= tail.size() &&
           reason.compare(reason.size() - tail.size(), tail.size(), tail) == 0;
  };
  PublishError e{.message = message, .raw = reason};
  if (reason == "auth_removed") {
    e.kind = PublishErrorKind::auth;
    e.message = "TikTok access was removed while publishing; reconnect the account";
  } else if (reason.rfind("spam_risk", 0) == 0) {
    e.kind = PublishErrorKind::quota;
    e.retryable = true;
  } else if (reason == "internal") {
    e.kind = PublishErrorKind::network;
    e.retryable = true;
  } else if (endsWith("_check_failed") || endsWith("_pull_failed") ||
             reason.find("size") != std::string::npos) {
    e.kind = PublishErrorKind::validation;
  } else {
    e.kind = PublishErrorKind::platform;
  }
  return e;
}

}  // namespace tolvara
