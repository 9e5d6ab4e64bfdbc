#include "adapters/blogs_a/writefreely_api.h"

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "adapters/blogs_a/writefreely_descriptor.h"
#include "http/tolvara_http.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

using blog_common::blogStr;
using blog_common::member;

std::optional<std::string> writeFreelyErrorMessage(const TolvaraResponse& answer) {
  return blogStr(member(answer.jsonMap(), "error_msg"));
}

const Json* writeFreelyData(const Json& answer) {
  const Json* data = member(answer, "data");
  return data && data->is_object() ? data : nullptr;
}

}  // namespace

WriteFreelyLogin writeFreelyLogin(const std::string& server, const std::string& username,
                                  const std::string& password, AdapterContext& context) {
  const std::string host = urlHost(server);
  context.progress("Signing in to " + host);
  TolvaraResponse answer;
  try {
    answer = context.http().postJson(blog_common::joinPath(server, "/api/auth/login"),
                                     Json{{"alias", username}, {"pass", password}},
                                     {.headers = {{"Accept", "application/json"}}});
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    const auto error = writeFreelyErrorMessage(failure.response());
    if (status == 400 || status == 401 || status == 403) {
      throw ConnectException(
          "Wrong username or password" + (error ? " (" + *error + ")" : std::string()) + ".",
          "password");
    }
    if (status == 404 && !error) {
      throw ConnectException(
          host + " does not offer the WriteFreely API. Check the server address.", "instance");
    }
    if (status == 404) {
      throw ConnectException(
          "There is no account called \"" + username + "\" on " + host + " (" + *error + ").",
          "username");
    }
    if (status == 429) {
      throw ConnectException("Too many sign-in attempts. Wait a few minutes and try again.",
                             "password");
    }
    throw ConnectException(host + " answered HTTP " + std::to_string(status) + " while signing in" +
                               (error ? ": " + *error : std::string()) + ".",
                           "password");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }
  const Json body = answer.jsonMap();
  const Json* data = writeFreelyData(body);
  const auto token = data ? blogStr(member(*data, "access_token")) : std::nullopt;
  if (!token) {
    throw ConnectException(host + " did not return an access token. Is this a WriteFreely server?");
  }
  const Json* user = data ? member(*data, "user") : nullptr;
  const auto name = user ? blogStr(member(*user, "username")) : std::nullopt;
  return WriteFreelyLogin{.token = *token, .username = name.value_or(username)};
}

std::vector<Json> writeFreelyCollections(const std::string& server, const std::string& token,
                                         AdapterContext& context) {
  const std::string host = urlHost(server);
  context.progress("Loading your blogs");
  TolvaraResponse answer;
  try {
    answer = context.http().get(
        blog_common::joinPath(server, "/api/me/collections"),
        {.headers = {{"Accept", "application/json"}, {"Authorization", "Token " + token}}});
  } catch (const HttpFailure& failure) {
    throw ConnectException(host + " answered HTTP " +
                           std::to_string(failure.response().statusCode) +
                           " while listing your blogs.");
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.what());
  }
  std::vector<Json> blogs;
  const Json listing = answer.jsonMap();
  const Json* data = member(listing, "data");
  if (data && data->is_array()) {
    for (const Json& entry : *data) {
      if (entry.is_object()) blogs.push_back(entry);
    }
  }
  return blogs;
}

void writeFreelyRevoke(const std::string& server, const std::string& token,
                       AdapterContext& context) {
  (void)context.http().delete_(
      blog_common::joinPath(server, "/api/auth/me"),
      {.headers = {{"Accept", "application/json"}, {"Authorization", "Token " + token}}});
}

std::string writeFreelyImageUpload(const std::string& imageService, const std::string& token,
                                   const MediaAttachment& media, const std::string& bytes,
                                   const std::string& label, AdapterContext& context) {
  TolvaraResponse answer;
  try {
    answer = context.http().multipart(
        blog_common::joinPath(imageService, "/api/photos/upload"),
        {.files = {HttpFilePart{.field = "file",
                                .bytes = bytes,
                                .filename = blog_common::safeFileName(media),
                                .contentType = media.mimeType}},
         .headers = {{"Authorization", token}, {"Accept", "application/json"}}});
  } catch (const HttpFailure& failure) {
    throw AdapterException(mapWriteFreelyFailure(failure, label));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const AdapterException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(blog_common::failedStepError(label, failure));
  }
  const Json body = answer.jsonMap();
  const Json* data = writeFreelyData(body);
  const auto url = data ? blogStr(member(*data, "url")) : std::nullopt;
  if (!url) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                        .message = label + ": no URL returned",
                                        .retryable = false,
                                        .raw = blog_common::bodySnippet(answer)});
  }
  return *url;
}

PublishError mapWriteFreelyFailure(const HttpFailure& failure, const std::string& label) {
  const TolvaraResponse& answer = failure.response();
  const auto error = writeFreelyErrorMessage(answer);
  const std::string detail = error ? ": " + *error : "";
  // Before a further sentence: servers end their messages with a full stop already.
  const std::string lead = detail.ends_with('.') ? detail.substr(0, detail.size() - 1) : detail;
  const std::string raw = blog_common::bodySnippet(answer);
  const int status = answer.statusCode;
  switch (status) {
    case 401:
      return PublishError{.kind = PublishErrorKind::auth,
                          .message = label + ": the access token is no longer valid" + lead +
                                     ". Reconnect the account.",
                          .statusCode = status,
                          .raw = raw};
    case 403:
      return PublishError{.kind = PublishErrorKind::auth,
                          .message = label + ": this account is not allowed to do that" + detail,
                          .statusCode = status,
                          .raw = raw,
                          .notAllowed = true};
    case 429:
      return PublishError{.kind = PublishErrorKind::quota,
                          .message = label + ": posting limit reached" + lead + ". Free " +
                                     kWriteFreelyHostedName +
                                     " accounts can only publish a few posts per day.",
                          .retryable = true,
                          .statusCode = status,
                          .raw = raw,
                          .retryAfter = answer.retryAfter()};
    case 404:
      return PublishError{.kind = PublishErrorKind::configuration,
                          .message = label + ": blog not found on " + urlHost(answer.url) + lead +
                                     ". Reconnect the account."};
    case 410:
      return PublishError{.kind = PublishErrorKind::platform,
                          .message = label + ": gone" + detail,
                          .statusCode = status,
                          .raw = raw};
    default:
      return failure.toPublishError(label + detail);
  }
}

}  // namespace tolvara
