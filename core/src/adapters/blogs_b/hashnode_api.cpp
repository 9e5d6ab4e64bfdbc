#include "adapters/blogs_b/hashnode_api.h"

#include "adapters/adapter_context.h"
#include "adapters/blogs_b/blogs_common.h"
#include "util/ascii.h"
#include "util/bounded_text.h"

namespace tolvara {

using blogs_common::blogList;
using blogs_common::blogMap;
using blogs_common::blogStr;
using blogs_common::member;

HashnodeError::HashnodeError(std::optional<std::string> code, std::string message, int status,
                             std::string raw, std::optional<std::chrono::microseconds> retryAfter)
    : std::runtime_error("HashnodeError(" + code.value_or(std::to_string(status)) + ": " + message +
                         ")"),
      code_(std::move(code)),
      message_(std::move(message)),
      status_(status),
      raw_(std::move(raw)),
      retryAfter_(retryAfter) {}

bool HashnodeError::isProRequired() const {
  return code_ == "FORBIDDEN" && asciiLower(message_).find("pro") != std::string::npos;
}

bool HashnodeError::isInputError() const {
  return code_ == "BAD_USER_INPUT" || code_ == "GRAPHQL_VALIDATION_FAILED" ||
         (!code_ && status_ == 400);
}

Url hashnodeEndpointOrDefault(const std::optional<Url>& endpoint) {
  if (!endpoint || endpoint->host.empty() || endpoint->host == kHashnodeRetiredHost) {
    return *Url::parse(kHashnodeDefaultEndpoint);
  }
  return *endpoint;
}

HashnodeApi::HashnodeApi(AdapterContext& context, std::string token, Url endpoint)
    : context_(context), token_(std::move(token)), endpoint_(std::move(endpoint)) {}

Json HashnodeApi::call(const std::string& document, const Json& variables) {
  Json body{{"query", document}};
  if (variables.is_object() && !variables.empty()) body["variables"] = variables;
  const TolvaraResponse answer = context_.http().postJson(
      endpoint_.toString(), body,
      {.headers = {{"Authorization", token_}, {"Accept", "application/json"}},
       .throwOnError = false});
  const int status = answer.statusCode;
  const std::string snippet = boundedText(answer.body());
  const std::string host = endpoint_.host;
  if (status >= 300 && status <= 399) {
    std::string message = "Hashnode's API at " + host + " answered HTTP " + std::to_string(status);
    if (const auto moved = answer.header("location"); moved && !moved->empty()) {
      message += " (moved to " + *moved + ")";
    }
    throw HashnodeError(std::nullopt, message, status, snippet);
  }
  const Json object = answer.jsonMap();
  const Json errors = blogList(member(object, "errors"));
  const auto retryAfter = answer.retryAfter(context_.clock());
  if (!errors.empty()) {
    const Json extensions = blogMap(member(blogMap(errors.front()), "extensions"));
    std::string message;
    for (const Json& error : errors) {
      if (const auto text = blogStr(member(error, "message"))) {
        message += (message.empty() ? "" : "; ") + *text;
      }
    }
    // GraphQL's documented refusal: errors and no data in a 2xx answer. Partial data with errors
    // may stand for a post that was made, so that one stays unconfirmed.
    const Json* data = member(object, "data");
    if (status >= 200 && status < 300 && (data == nullptr || data->is_null())) {
      context_.refusedInAnswer();
    }
    throw HashnodeError(blogStr(member(extensions, "code")), message, status, snippet, retryAfter);
  }
  if (status < 200 || status >= 300) {
    throw HashnodeError(std::nullopt, "HTTP " + std::to_string(status) + " from " + host, status,
                        snippet, retryAfter);
  }
  if (!object.is_object() || !object.contains("data")) {
    throw HashnodeError(std::nullopt,
                        host + " did not answer with GraphQL (HTTP " + std::to_string(status) + ")",
                        status, snippet);
  }
  return blogMap(member(object, "data"));
}

PublishError hashnodePublishError(const HashnodeError& error, const std::string& label) {
  const std::string base = label + ": " + error.message();
  const auto& code = error.code();
  const int status = error.status();
  const auto make = [&](PublishErrorKind kind, std::string message, bool retryable) {
    return PublishError{.kind = kind,
                        .message = std::move(message),
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = error.raw()};
  };
  if (!code && status >= 300 && status <= 399) {
    return make(PublishErrorKind::configuration,
                base +
                    ". Reconnect the account, or set the API endpoint (advanced) to Hashnode's "
                    "current GraphQL address.",
                false);
  }
  if (status == 429 || code == "RATE_LIMITED" || code == "TOO_MANY_REQUESTS") {
    PublishError out = make(PublishErrorKind::quota, label + ": Hashnode rate limit reached", true);
    out.retryAfter = error.retryAfter();
    return out;
  }
  if (code == "UNAUTHENTICATED" || status == 401) {
    return make(PublishErrorKind::auth,
                label + ": Hashnode rejected the access token; reconnect the account", false);
  }
  if (error.isProRequired()) {
    return make(PublishErrorKind::configuration,
                label +
                    ": Hashnode only allows API access for blogs on Hashnode Pro. Upgrade the "
                    "blog (Dashboard > Billing) or use the hand-off option.",
                false);
  }
  if (code == "FORBIDDEN" || status == 403) {
    PublishError out = make(
        PublishErrorKind::auth,
        label + ": this token may not post to the publication (" + error.message() + ")", false);
    out.notAllowed = true;
    return out;
  }
  if (code == "NOT_FOUND") {
    return make(PublishErrorKind::configuration,
                label + ": the publication was not found; reconnect the account", false);
  }
  if (error.isInputError() || status == 413) return make(PublishErrorKind::validation, base, false);
  if (code == "INTERNAL_SERVER_ERROR" || status >= 500) {
    PublishError out = make(PublishErrorKind::network, base, true);
    out.retryAfter = error.retryAfter();
    return out;
  }
  return make(PublishErrorKind::platform, base, false);
}

}  // namespace tolvara
