#include "adapters/reddit/reddit_api.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "http/create_scope.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/replace_all.h"
#include "util/timestamp.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using K = PublishErrorKind;

std::optional<std::string> str(const Json& object, const char* key) {
  return lenient_json::textOrNumber(lenient_json::at(object, key));
}

Json map(const Json* value) {
  return value != nullptr && value->is_object() ? *value : Json::object();
}

// A count of seconds with a fraction, rounded up, held at the largest count there is.
std::int64_t wholeSecondsUp(double seconds) {
  const double whole = std::ceil(seconds);
  return whole >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(whole);
}

AdapterException redditFailure(K kind, std::string message, std::optional<std::string> raw) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .raw = std::move(raw)});
}

// An address Reddit handed out, kept only when it reads as one.
std::optional<std::string> address(const std::optional<std::string>& text) {
  if (!text || !Url::parse(*text)) return std::nullopt;
  return text;
}

// Reddit refuses submissions and comments inside an HTTP 200 answer, in "json.errors": its
// documented "nothing was made", so a create read this way is a refusal.
void throwOnErrors(const AdapterContext& context, const Json& json, const std::string& body) {
  const Json* errors = lenient_json::at(json, "errors");
  if (errors == nullptr || !errors->is_array() || errors->empty()) return;
  context.refusedInAnswer();
  throw AdapterException(RedditApi::mapApiErrors(*errors, RedditApi::snippet(body),
                                                 lenient_json::at(json, "ratelimit")));
}

// A wait Reddit named, however large, as a duration that cannot overflow.
std::optional<std::chrono::microseconds> ratelimitWait(const Json* seconds,
                                                       const std::string& message) {
  if (seconds != nullptr && seconds->is_number_integer()) {
    if (seconds->is_number_unsigned()) {
      return clampedSeconds(static_cast<std::int64_t>(
          std::min<std::uint64_t>(seconds->get<std::uint64_t>(), INT64_MAX)));
    }
    return clampedSeconds(std::max<std::int64_t>(0, seconds->get<std::int64_t>()));
  }
  if (seconds != nullptr && seconds->is_number_float()) {
    const double value = seconds->get<double>();
    if (std::isfinite(value) && value >= 0) return clampedSeconds(wholeSecondsUp(value));
  }
  static const std::regex pattern(R"((\d+)\s*(millisecond|second|minute|hour)s?)",
                                  std::regex::icase);
  // Reddit words the wait near the start; a long text is not searched whole (the matcher
  // recurses per character).
  const std::string start = message.substr(0, 500);
  std::smatch match;
  if (!std::regex_search(start, match, pattern)) return std::nullopt;
  std::int64_t amount = 0;
  try {
    amount = std::stoll(match[1].str());
  } catch (const std::out_of_range&) {
    amount = INT64_MAX;  // more digits than a count holds: as long a wait as there is
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string unit = asciiLower(match[2].str());
  if (unit == "millisecond") return clampedMilliseconds(amount);
  const std::int64_t perUnit = unit == "second" ? 1 : unit == "minute" ? 60 : 3600;
  return clampedSeconds(amount > INT64_MAX / perUnit ? INT64_MAX : amount * perUnit);
}

std::string firstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

}  // namespace

RedditSubmission RedditSubmission::withPost(std::string id,
                                            std::optional<std::string> newUrl) const {
  RedditSubmission copy = *this;
  copy.postId = std::move(id);
  if (newUrl) copy.url = std::move(newUrl);
  return copy;
}

RedditApi::RedditApi(AdapterContext& context, const std::string& accessToken, std::string userAgent,
                     RedditHosts hosts)
    : context_(context),
      userAgent_(std::move(userAgent)),
      headers_{{"Authorization", "bearer " + accessToken}, {"User-Agent", userAgent_}},
      hosts_(std::move(hosts)) {}

std::string RedditApi::userAgent(const std::string& platform, const std::string& username) {
  const std::string trimmed = trimSpace(platform);
  std::string agent = (trimmed.empty() ? "cross-platform" : trimmed) + ":org.tolvara.app:v0.1.0";
  if (!username.empty()) agent += " (by /u/" + username + ")";
  return agent;
}

std::string RedditApi::snippet(const std::string& body) {
  return boundedText(sanitizeUtf8(body));
}

RedditUser RedditApi::me() const {
  const TolvaraResponse answer = context_.http().get(hosts_.me(), {.headers = headers_});
  const Json json = answer.jsonMap();
  const auto id = str(json, "id");
  const auto name = str(json, "name");
  if (!id || !name) {
    throw redditFailure(K::platform, "Reddit did not return the signed-in user",
                        snippet(answer.body()));
  }
  auto icon = str(json, "icon_img");
  if (!icon) icon = str(json, "snoovatar_img");
  if (icon) icon = replaceAll(*icon, "&amp;", "&");
  return RedditUser{.id = *id, .name = *name, .iconUrl = icon};
}

RedditSubmission RedditApi::readSubmission(const TolvaraResponse& answer) const {
  const std::string body = answer.body();
  const Json json = map(lenient_json::at(answer.jsonMap(), "json"));
  throwOnErrors(context_, json, body);
  const Json data = map(lenient_json::at(json, "data"));
  RedditSubmission submission;
  submission.postId = str(data, "id");
  if (!submission.postId) {
    if (const auto name = str(data, "name"); name && name->starts_with("t3_")) {
      submission.postId = name->substr(3);
    }
  }
  submission.websocketUrl = address(str(data, "websocket_url"));
  submission.url = str(data, "url");
  submission.userSubmittedPage = str(data, "user_submitted_page");
  if (!submission.postId && !submission.url && !submission.websocketUrl) {
    throw AdapterException(context_.outcomeUnknownError(
        "Reddit accepted the request but returned no post: " + snippet(body)));
  }
  return submission;
}

TolvaraResponse RedditApi::submit(const FormFields& fields) const {
  return context_.http().postForm(hosts_.submit(), fields, {.headers = headers_});
}

TolvaraResponse RedditApi::submitGallery(const Json& body) const {
  return context_.http().postJson(hosts_.submitGallery(), body, {.headers = headers_});
}

std::optional<std::string> RedditApi::comment(const std::string& thingId,
                                              const std::string& text) const {
  // A comment others see: once its request may have reached Reddit, it is not sent again.
  const CreateScope once;
  const TolvaraResponse answer = context_.http().postForm(
      hosts_.comment(), {{"api_type", "json"}, {"thing_id", thingId}, {"text", text}},
      {.headers = headers_});
  const Json json = map(lenient_json::at(answer.jsonMap(), "json"));
  throwOnErrors(context_, json, answer.body());
  const Json data = map(lenient_json::at(json, "data"));
  const Json* things = lenient_json::at(data, "things");
  if (things == nullptr || !things->is_array() || things->empty()) return std::nullopt;
  return str(map(lenient_json::at(things->front(), "data")), "id");
}

RedditUploadedMedia RedditApi::uploadMedia(const RedditUploadContent& content,
                                           const std::string& fileName,
                                           const std::string& mimeType) const {
  const TolvaraResponse lease = context_.http().postForm(
      hosts_.mediaAsset(), {{"filepath", fileName}, {"mimetype", mimeType}}, {.headers = headers_});
  const Json top = lease.jsonMap();
  throwOnErrors(context_, map(lenient_json::at(top, "json")), lease.body());
  const Json args = map(lenient_json::at(top, "args"));
  const Json asset = map(lenient_json::at(top, "asset"));
  auto action = str(args, "action");
  const auto assetId = str(asset, "asset_id");
  FormFields fields;
  std::optional<std::string> key;
  if (const Json* list = lenient_json::at(args, "fields"); list != nullptr && list->is_array()) {
    for (const Json& field : *list) {
      const Json* name = lenient_json::at(field, "name");
      if (name == nullptr || !name->is_string()) continue;
      const Json* value = lenient_json::at(field, "value");
      std::string text;
      if (value != nullptr && value->is_string()) {
        text = value->get<std::string>();
      } else if (value != nullptr && !value->is_null()) {
        text = value->dump();
      }
      if (name->get<std::string>() == "key") key = text;
      fields.emplace_back(name->get<std::string>(), std::move(text));
    }
  }
  if (!action || !assetId || !key) {
    throw redditFailure(K::platform, "Reddit did not hand out a media upload slot",
                        snippet(lease.body()));
  }
  if (action->starts_with("//")) action = "https:" + *action;
  // Up to 1 GiB: the file goes from disk as it is sent, never whole into memory. The storage
  // gets no bearer token; a repeat of a cut-off upload only overwrites the same key.
  HttpFilePart part{.field = "file", .filename = fileName, .contentType = mimeType};
  if (content.file) {
    part.file = content.file;
  } else {
    part.bytes = content.bytes;
  }
  const TolvaraResponse stored =
      context_.http().multipart(*action, {.fields = fields,
                                          .files = {std::move(part)},
                                          .headers = {{"User-Agent", userAgent_}},
                                          .retrySafe = true,
                                          .throwOnError = false});
  if (stored.statusCode < 200 || stored.statusCode > 299) {
    throw AdapterException(storageError(stored));
  }
  return RedditUploadedMedia{.assetId = *assetId,
                             .url = *action + "/" + *key,
                             .websocketUrl = address(str(asset, "websocket_url"))};
}

PublishError RedditApi::storageError(const TolvaraResponse& response) {
  static const std::regex codePattern("<Code>([^<]*)</Code>");
  static const std::regex messagePattern("<Message>([^<]*)</Message>");
  static const std::regex limitPattern(R"(<MaxSizeAllowed>(\d+)</MaxSizeAllowed>)");
  const std::string body = sanitizeUtf8(response.body());
  const int status = response.statusCode;
  std::smatch match;
  const std::string code = std::regex_search(body, match, codePattern)
                               ? match[1].str()
                               : "HTTP " + std::to_string(status);
  const std::string message = firstMatch(body, messagePattern);
  PublishError error{.statusCode = status, .raw = snippet(body)};
  if (code == "EntityTooLarge") {
    error.kind = K::validation;
    error.message = "The file is too large for Reddit";
    if (const std::string limit = firstMatch(body, limitPattern); !limit.empty()) {
      try {
        const double bytes = std::stod(limit);
        error.message += " (limit " + std::to_string(std::llround(bytes / 1'048'576.0)) + " MB)";
      } catch (const std::exception&) {
      }
    }
  } else if (status >= 500) {
    error.kind = K::network;
    error.retryable = true;
    error.message = "Reddit's media storage is having trouble (" + code + ")";
  } else {
    error.kind = K::platform;
    error.message = trimSpace("Reddit's media storage refused the upload: " + code + " " + message);
  }
  return error;
}

PublishError RedditApi::mapApiErrors(const Json& errors, const std::string& raw,
                                     const Json* ratelimitSeconds) {
  const Json first = errors.is_array() && !errors.empty() ? errors.front() : Json();
  std::string code;
  std::string message;
  std::optional<std::string> field;
  const auto asText = [](const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
  };
  if (first.is_array() && !first.empty()) {
    code = asText(first[0]);
    message = first.size() >= 2 ? asText(first[1]) : code;
    if (first.size() >= 3 && !first[2].is_null()) field = asText(first[2]);
  } else {
    const Json m = map(&first);
    code = str(m, "code").value_or(str(m, "error").value_or("ERROR"));
    message = str(m, "message").value_or(str(m, "explanation").value_or(code));
    field = str(m, "field");
  }
  const std::size_t count = errors.is_array() ? errors.size() : 1;
  std::string text = "Reddit refused the post: " + message;
  if (field) text += " [" + *field + "]";
  if (count > 1) text += " (and " + std::to_string(count - 1) + " more)";
  PublishError error{.kind = K::platform, .message = text, .raw = raw};
  static const std::set<std::string> validationCodes{
      "ALREADY_SUB", "DOMAIN_BANNED", "INVALID_OPTION", "IN_TIMEOUT", "NO_LINKS", "NO_SELFS",
      "NO_TEXT",     "NO_URL",        "OVERSOLD",       "TOO_LONG",   "TOO_SHORT"};
  if (code == "RATELIMIT") {
    error.kind = K::quota;
    error.retryable = true;
    error.retryAfter = ratelimitWait(ratelimitSeconds, message);
  } else if (code == "USER_REQUIRED") {
    error.kind = K::auth;
    error.message = "Reddit says you are not signed in; reconnect the account. (" + message + ")";
  } else if (code.find("CAPTCHA") != std::string::npos) {
    error.message =
        "Reddit wants a CAPTCHA for this account (common for new accounts); post this one via "
        "hand-off. (" +
        message + ")";
  } else if (validationCodes.contains(code) || code.starts_with("SUBMIT_VALIDATION") ||
             code.starts_with("SUBREDDIT_") || code.starts_with("BAD_") ||
             code.find("FLAIR") != std::string::npos) {
    error.kind = K::validation;
  }
  return error;
}

std::optional<std::chrono::microseconds> RedditApi::rateLimitReset(const TolvaraResponse& response,
                                                                   const Clock& clock) {
  if (const auto header = response.header("x-ratelimit-reset")) {
    const std::string text = trimSpace(*header);
    try {
      std::size_t used = 0;
      const double seconds = std::stod(text, &used);
      if (used == text.size() && std::isfinite(seconds) && seconds >= 0) {
        return clampedSeconds(wholeSecondsUp(seconds));
      }
    } catch (const std::exception&) {
    }
  }
  return response.retryAfter(clock);
}

PublishError RedditApi::mapHttpError(const HttpFailure& failure, const Clock& clock) {
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const Json json = response.jsonMap();
  const std::string raw = snippet(failure.body());
  const auto withStatus = [status](PublishError error) {
    error.statusCode = status;
    return error;
  };
  if (status >= 400 && status <= 499 && status != 401 && status != 429) {
    const Json inner = map(lenient_json::at(json, "json"));
    if (const Json* errors = lenient_json::at(inner, "errors");
        errors != nullptr && errors->is_array() && !errors->empty()) {
      return withStatus(mapApiErrors(*errors, raw, lenient_json::at(inner, "ratelimit")));
    }
    if (const auto reason = str(json, "reason")) {
      Json single = Json::array({*reason});
      const auto message =
          str(json, "explanation").value_or(str(json, "message").value_or(*reason));
      single.push_back(message);
      std::optional<std::string> field;
      if (const Json* fields = lenient_json::at(json, "fields");
          fields != nullptr && fields->is_array() && !fields->empty()) {
        field = lenient_json::textOrNumber(&fields->front());
      }
      single.push_back(field ? Json(*field) : Json());
      return withStatus(mapApiErrors(Json::array({single}), raw));
    }
  }
  const std::string detail =
      str(json, "explanation")
          .value_or(str(json, "message")
                        .value_or(str(json, "error").value_or("HTTP " + std::to_string(status))));
  PublishError error{.statusCode = status, .raw = raw};
  if (status == 401) {
    error.kind = K::auth;
    error.message =
        "Reddit rejected the sign-in (token expired or revoked); reconnect the "
        "account. (" +
        detail + ")";
  } else if (status == 403) {
    error.kind = K::auth;
    error.notAllowed = true;
    error.message = "Reddit refused access (HTTP 403: " + detail +
                    "). The sign-in may lack a permission, the account may be suspended, or your "
                    "Reddit app is not approved for API access. Reconnect the account; if that "
                    "fails, use hand-off.";
  } else if (status == 429) {
    error.kind = K::quota;
    error.retryable = true;
    error.message = "Reddit rate limit reached (100 requests per minute per app). (" + detail + ")";
    error.retryAfter = rateLimitReset(response, clock);
  } else if (status == 400 || status == 404 || status == 413 || status == 415 || status == 422) {
    error.kind = K::validation;
    error.message = "Reddit rejected the request (HTTP " + std::to_string(status) + "): " + detail;
  } else if (status >= 500) {
    error.kind = K::network;
    error.retryable = true;
    error.message = "Reddit is having trouble (HTTP " + std::to_string(status) + ")";
    error.retryAfter = response.retryAfter(clock);
  } else {
    return failure.toPublishError("Reddit", clock);
  }
  return error;
}

}  // namespace tolvara
