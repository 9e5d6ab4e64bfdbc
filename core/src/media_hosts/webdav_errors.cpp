#include "media_hosts/webdav_errors.h"

#include "media_hosts/host_http_failure.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_support.h"

namespace tolvara::webdav_errors {

void raiseServerError(const std::string& serviceName, const TolvaraResponse& answer,
                      const std::string& action, const std::optional<std::string>& detail) {
  throw MediaHostException(
      hostHttpFailure(serviceName, answer,
                      {.action = action, .detail = detail, .side = "your server's"}),
      "webdav", std::nullopt, isTransientStatus(answer.statusCode));
}

void raiseDavError(const std::string& serviceName, const std::string& folder,
                   const TolvaraResponse& answer, const std::string& verb,
                   const std::optional<std::string>& action) {
  const int status = answer.statusCode;
  std::optional<std::string> hint;
  switch (status) {
    case 401:
      hint = "username or app password is wrong";
      break;
    case 403:
      hint = "this account may not write to " + folder;
      break;
    case 404:
    case 409:
      hint = "the folder " + folder + " does not exist";
      break;
    case 413:
      hint = "the server refused a file this large";
      break;
    case 507:
      hint = "the account is out of storage space";
      break;
    default:
      break;
  }
  if (!hint && status >= 500) raiseServerError(serviceName, answer, action.value_or(verb), {});
  throw MediaHostException("Could not " + verb + " (HTTP " + std::to_string(status) +
                               "): " + hint.value_or(bodySnippet(answer)),
                           "webdav");
}

}  // namespace tolvara::webdav_errors
