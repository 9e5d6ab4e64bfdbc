#include "adapters/meta/threads_api.h"

#include <typeinfo>

#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/replace_all.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

using std::chrono::seconds;

std::optional<Timestamp> epochSeconds(const Json* value) {
  const auto secondsSinceEpoch = graphInteger(value);
  if (!secondsSinceEpoch || *secondsSinceEpoch <= 0) return std::nullopt;
  return fromEpochSeconds(*secondsSinceEpoch);
}

OAuthTokens longLivedFrom(const TolvaraResponse& answer, Timestamp now) {
  const Json body = answer.jsonMap();
  if (!graphString(body, "access_token")) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::auth,
                                        .message = "Threads returned no access token",
                                        .raw = boundedText(answer.body())});
  }
  OAuthTokens tokens = OAuthTokens::fromTokenResponse(body, now);
  tokens.tokenType = "Bearer";
  tokens.refreshToken.reset();
  return tokens;
}

// The id as Threads wrote it, not yet checked.
std::string readId(const TolvaraResponse& answer, const std::string& word) {
  const Json body = answer.jsonMap();
  const Json* id = lenient_json::at(body, "id");
  if (id == nullptr || id->is_null()) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                        .message = "Threads returned no " + word + " id",
                                        .raw = boundedText(answer.body())});
  }
  return id->is_string() ? id->get<std::string>() : id->dump();
}

}  // namespace

ThreadsTokenInfo ThreadsTokenInfo::fromJson(const Json& data) {
  ThreadsTokenInfo info;
  const Json* valid = lenient_json::at(data, "is_valid");
  info.valid = !(valid && valid->is_boolean() && !valid->get<bool>());
  info.expiresAt = epochSeconds(lenient_json::at(data, "expires_at"));
  info.dataAccessExpiresAt = epochSeconds(lenient_json::at(data, "data_access_expires_at"));
  info.issuedAt = epochSeconds(lenient_json::at(data, "issued_at"));
  if (const Json* scopes = lenient_json::at(data, "scopes"); scopes && scopes->is_array()) {
    for (const Json& s : *scopes)
      info.scopes.push_back(s.is_string() ? s.get<std::string>() : s.dump());
  }
  if (const Json* user = lenient_json::at(data, "user_id"); user && !user->is_null()) {
    info.userId = user->is_string() ? user->get<std::string>() : user->dump();
  }
  return info;
}

bool threadsMediaNotFound(const HttpFailure& failure) {
  const Json body = failure.response().jsonMap();
  const Json* error = lenient_json::at(body, "error");
  if (error == nullptr || !error->is_object()) return false;
  if (graphInteger(lenient_json::at(*error, "code")) == 24 &&
      graphInteger(lenient_json::at(*error, "error_subcode")) == 4279009) {
    return true;
  }
  return lenient_json::text(lenient_json::at(*error, "error_user_title")) == "Media Not Found";
}

PublishError threadsErrorFrom(const HttpFailure& failure, const std::optional<std::string>& context,
                              const Clock& clock) {
  const PublishError base = failure.toPublishError(context, clock);
  const Json body = failure.response().jsonMap();
  const Json* error = lenient_json::at(body, "error");
  if (error == nullptr || !error->is_object()) return base;
  const auto code = graphInteger(lenient_json::at(*error, "code"));
  const std::string type = lenient_json::text(lenient_json::at(*error, "type")).value_or("");
  std::string message = lenient_json::text(lenient_json::at(*error, "error_user_msg")).value_or("");
  if (message.empty())
    message = lenient_json::text(lenient_json::at(*error, "message")).value_or("");
  const int status = failure.response().statusCode;
  const std::string prefix = context ? *context + ": " : "";
  const std::string text = prefix + (message.empty() ? "HTTP " + std::to_string(status) : message);
  const auto make = [&](PublishErrorKind kind, bool retryable, std::string said) {
    return PublishError{.kind = kind,
                        .message = std::move(said),
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = base.raw};
  };
  const auto c = code.value_or(-1);
  if (message.find("LINK_LIMIT_EXCEEDED") != std::string::npos) {
    return make(PublishErrorKind::validation, false,
                prefix + "Threads allows at most 5 links per post");
  }
  if (threadsMediaNotFound(failure)) {
    return make(PublishErrorKind::network, true,
                prefix +
                    "Threads hadn't finished preparing the post (it reported it as not found). "
                    "TOLVARA waited and tried again; try again in a minute.");
  }
  if (c == 190 || c == 102) {
    return make(PublishErrorKind::auth, false,
                prefix + "Your Threads sign-in has expired or was revoked; reconnect the account");
  }
  if (c == 10) {
    PublishError out = make(PublishErrorKind::auth, false,
                            prefix + "Threads refused the permission (" + message +
                                "). Reconnect and allow threads_content_publish");
    out.notAllowed = true;
    return out;
  }
  if (c == 4 || c == 17 || c == 32 || c == 613) {
    PublishError out = make(PublishErrorKind::quota, true,
                            prefix + "Threads rate limit reached (" + message + ")");
    out.retryAfter = failure.response().retryAfter(clock);
    return out;
  }
  if (c == 1 || c == 2) {
    PublishError out = make(PublishErrorKind::network, true, text);
    out.retryAfter = failure.response().retryAfter(clock);
    return out;
  }
  if (c == 368) {
    return make(PublishErrorKind::platform, false,
                prefix + "Threads temporarily blocked this action (" + message + ")");
  }
  if (c == 506) {
    return make(PublishErrorKind::validation, false,
                prefix + "Threads rejected this as a duplicate post");
  }
  if (c == 100) return make(PublishErrorKind::validation, false, text);
  if (c >= 200 && c <= 299) {
    PublishError out =
        make(PublishErrorKind::auth, false,
             prefix + "Missing Threads permission (" + message + "); reconnect the account");
    out.notAllowed = true;
    return out;
  }
  if (status == 429) {
    PublishError out = make(PublishErrorKind::quota, true, prefix + "Threads rate limit reached");
    out.retryAfter = failure.response().retryAfter(clock);
    return out;
  }
  if (type == "OAuthException" && (status == 401 || status == 403)) {
    PublishError out = make(PublishErrorKind::auth, false, text);
    out.notAllowed = base.notAllowed;
    return out;
  }
  PublishError out = make(base.kind, base.retryable, text);
  out.retryAfter = base.retryAfter;
  out.notAllowed = base.notAllowed;
  return out;
}

PublishError containerError(const std::optional<std::string>& errorMessage,
                            const std::optional<std::string>& mediaUrl) {
  const std::string code = errorMessage.value_or("UNKNOWN");
  if (code.rfind("FAILED_DOWNLOADING", 0) == 0) {
    return PublishError{
        .kind = PublishErrorKind::configuration,
        .message = "Threads could not download the media" + (mediaUrl ? " from " + *mediaUrl : "") +
                   ". Check that your media host serves the file publicly over HTTPS without "
                   "redirects or bot protection (" +
                   code + ")."};
  }
  if (code.rfind("INVALID_", 0) == 0) {
    const std::string readable = asciiLower(replaceAll(code.substr(8), "_", " "));
    return PublishError{.kind = PublishErrorKind::validation,
                        .message = "Threads rejected the media: " + readable + " (" + code + ")"};
  }
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = "Threads could not process the media (" + code + ")",
                      .retryable = code == "UNKNOWN"};
}

ThreadsApi::ThreadsApi(TolvaraHttp http, std::string host, std::string token, ThreadsWait wait,
                       Logger log)
    : http_(std::move(http)),
      host_(std::move(host)),
      token_(std::move(token)),
      wait_(std::move(wait)),
      log_(std::move(log)) {}

std::string ThreadsApi::graph(const std::string& path, const QueryParameters& query) const {
  return graphAddress(host_, kThreadsGraphVersion, path, query);
}

std::vector<std::chrono::seconds> ThreadsApi::defaultDelays() {
  return {seconds(10), seconds(20), seconds(30), seconds(60),
          seconds(60), seconds(60), seconds(60)};
}

Json ThreadsApi::me() const {
  try {
    return http_
        .get(graph("me", {{"fields", "id,username,threads_profile_picture_url"},
                          {"access_token", token_}}))
        .jsonMap();
  } catch (const HttpFailure& failure) {
    throw AdapterException(threadsErrorFrom(failure, "Reading your Threads profile"));
  }
}

std::string ThreadsApi::sendWithRetry(const std::string& label, const std::string& address,
                                      const QueryParameters& form, const std::string& word,
                                      const ThreadsReport& onWait,
                                      const std::function<void()>& beforeRetry) const {
  static const int kRetryDelays[] = {3, 10, 30};
  for (int retry = 0;; ++retry) {
    try {
      return readId(http_.postForm(address, form), word);
    } catch (const HttpFailure& failure) {
      if (!threadsMediaNotFound(failure) || retry >= 3) {
        throw AdapterException(threadsErrorFrom(failure, label));
      }
      const int delay = kRetryDelays[retry];
      log_.warn(label + ": Threads reported the media as not found; trying again in " +
                std::to_string(delay) + "s");
      if (onWait) {
        onWait("Threads is still preparing the post (trying again in " + std::to_string(delay) +
               "s)");
      }
      wait_(seconds(delay));
      if (beforeRetry) beforeRetry();
    }
  }
}

std::string ThreadsApi::createContainer(const std::string& userId, const QueryParameters& params,
                                        const ThreadsReport& onWait) const {
  QueryParameters form = params;
  form.emplace_back("access_token", token_);
  const std::string id = sendWithRetry("Creating the Threads post", graph(userId + "/threads"),
                                       form, "container", onWait, {});
  // The container's id goes into the paths of the status reads and into the publish.
  if (!checkedServerId(id)) throw AdapterException(refusedMediaIdError("Threads", id));
  return id;
}

std::string ThreadsApi::publishContainer(const std::string& userId, const std::string& creationId,
                                         const ThreadsReport& onWait) const {
  const QueryParameters form{{"creation_id", creationId}, {"access_token", token_}};
  // Before sending the publish again, ask whether the first one went through after all: a
  // second publish of a live container would be a second post.
  const auto beforeRetry = [&] {
    const auto seen = status(creationId);
    if (!seen) return;
    if (seen->status == "PUBLISHED") {
      // Live, though its id is unknown: nothing may offer to send it again.
      throw AdapterException(PublishError{
          .kind = PublishErrorKind::platform,
          .message = "Publishing the Threads post: Threads says the post went live but did not "
                     "return its id. Check your Threads profile before posting it again.",
          .outcomeUnknown = true});
    }
    if (seen->status == "ERROR") throw AdapterException(containerError(seen->errorMessage, {}));
    if (seen->status == "EXPIRED") {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::platform,
                       .message = "The Threads media container expired before it could be "
                                  "published",
                       .retryable = true});
    }
  };
  return sendWithRetry("Publishing the Threads post", graph(userId + "/threads_publish"), form,
                       "post", onWait, beforeRetry);
}

std::optional<ThreadsApi::Status> ThreadsApi::status(const std::string& containerId) const {
  try {
    const Json body =
        http_
            .get(graph(containerId, {{"fields", "status,error_message"}, {"access_token", token_}}))
            .jsonMap();
    return Status{lenient_json::text(lenient_json::at(body, "status")).value_or("IN_PROGRESS"),
                  lenient_json::text(lenient_json::at(body, "error_message"))};
  } catch (const HttpFailure& failure) {
    if (threadsMediaNotFound(failure)) {
      log_.debug("Threads does not see container " + containerId + " yet");
      return std::nullopt;
    }
    throw AdapterException(threadsErrorFrom(failure, "Checking the Threads post status"));
  }
}

void ThreadsApi::waitUntilReady(const std::string& containerId,
                                const std::function<void(const std::string&)>& report,
                                const std::vector<std::chrono::seconds>& delays,
                                const std::optional<std::string>& mediaUrl,
                                const std::string& what) const {
  for (std::size_t i = 0;; ++i) {
    if (const auto seen = status(containerId)) {
      if (seen->status == "FINISHED" || seen->status == "PUBLISHED") return;
      if (seen->status == "ERROR") {
        throw AdapterException(containerError(seen->errorMessage, mediaUrl));
      }
      if (seen->status == "EXPIRED") {
        throw AdapterException(PublishError{
            .kind = PublishErrorKind::platform,
            .message = "The Threads media container expired before it could be published",
            .retryable = true});
      }
    }
    if (i == delays.size()) break;
    report("Threads is processing " + what + " (waiting " + std::to_string(delays[i].count()) +
           "s)");
    wait_(delays[i]);
  }
  std::int64_t total = 0;
  for (const auto& d : delays) total += d.count();
  const std::string duration =
      total >= 120 ? std::to_string(total / 60) + " minutes" : std::to_string(total) + " seconds";
  throw AdapterException(PublishError{
      .kind = PublishErrorKind::network,
      .message = "Threads is still processing " + what + " after " + duration + "; try again later",
      .retryable = true});
}

std::optional<std::string> ThreadsApi::permalink(const std::string& mediaId) const {
  if (!checkedServerId(mediaId)) return std::nullopt;
  try {
    const TolvaraResponse answer =
        http_.get(graph(mediaId, {{"fields", "permalink"}, {"access_token", token_}}),
                  {.throwOnError = false});
    if (answer.statusCode < 200 || answer.statusCode >= 300) return std::nullopt;
    const Json body = answer.jsonMap();
    const Json* link = lenient_json::at(body, "permalink");
    if (link && link->is_string()) return checkedServerAddress(link->get<std::string>());
    return std::nullopt;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    log_.debug("Could not read Threads permalink (" + std::string(typeid(failure).name()) + ")");
    return std::nullopt;
  }
}

OAuthTokens ThreadsApi::exchangeForLongLived(const TolvaraHttp& http, const std::string& host,
                                             const std::string& clientSecret, Timestamp now,
                                             const std::string& shortToken) {
  const TolvaraResponse answer = http.get(host + "/access_token?" +
                                          encodeQuery({{"grant_type", "th_exchange_token"},
                                                       {"client_secret", clientSecret},
                                                       {"access_token", shortToken}}));
  return longLivedFrom(answer, now);
}

OAuthTokens ThreadsApi::refreshLongLived(const TolvaraHttp& http, const std::string& host,
                                         const std::string& token, Timestamp now) {
  const TolvaraResponse answer =
      http.get(host + "/refresh_access_token?" +
               encodeQuery({{"grant_type", "th_refresh_token"}, {"access_token", token}}));
  return longLivedFrom(answer, now);
}

std::optional<ThreadsTokenInfo> ThreadsApi::debugToken(const TolvaraHttp& http,
                                                       const std::string& host,
                                                       const std::string& token,
                                                       const Logger& log) {
  try {
    const TolvaraResponse answer =
        http.get(graphAddress(host, kThreadsGraphVersion, "debug_token",
                              {{"input_token", token}, {"access_token", token}}),
                 {.throwOnError = false});
    if (answer.statusCode < 200 || answer.statusCode >= 300) {
      log.debug("Threads debug_token answered HTTP " + std::to_string(answer.statusCode));
      return std::nullopt;
    }
    const Json body = answer.jsonMap();
    const Json* data = lenient_json::at(body, "data");
    if (data == nullptr || !data->is_object()) return std::nullopt;
    return ThreadsTokenInfo::fromJson(*data);
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    log.debug("Threads debug_token failed (" + std::string(typeid(failure).name()) + ")");
    return std::nullopt;
  }
}

}  // namespace tolvara
