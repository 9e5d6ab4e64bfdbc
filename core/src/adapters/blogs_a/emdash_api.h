// The client of one EmDash site's content API: addresses under "/_emdash/api", the bearer
// token, the answer envelope ("data" or "error") and the wording of the site's failures.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/cancellation_signal.h"
#include "util/json.h"

namespace tolvara {

class EmDashApi {
 public:
  EmDashApi(std::string site, AdapterContext& context, std::optional<std::string> token);

  [[nodiscard]] std::string endpoint(std::string_view path,
                                     const QueryParameters& query = {}) const;
  // Each throws HttpFailure for an answer outside 2xx.
  [[nodiscard]] TolvaraResponse get(std::string_view path, const QueryParameters& query = {}) const;
  [[nodiscard]] TolvaraResponse postJson(std::string_view path, const Json& body) const;
  [[nodiscard]] TolvaraResponse uploadMedia(const std::string& bytes, const std::string& alt,
                                            const std::string& mimeType,
                                            const std::string& fileName,
                                            std::optional<std::int64_t> width,
                                            std::optional<std::int64_t> height) const;

  [[nodiscard]] const std::string& site() const { return site_; }

 private:
  [[nodiscard]] HttpHeaders headers() const;

  std::string site_;
  AdapterContext& context_;
  std::optional<std::string> token_;
};

struct EmDashErrorBody {
  std::string code;
  std::optional<std::string> message;
};

// The "data" object of an answer; empty when there is none.
[[nodiscard]] Json emdashData(const TolvaraResponse& response);
[[nodiscard]] EmDashErrorBody emdashErrorOf(const TolvaraResponse& response);
// `what` names the step in the user's words and begins the message.
[[nodiscard]] PublishError mapEmDashFailure(const HttpFailure& failure, const std::string& what);

// Runs one remote step and words its failures with the step's name.
template <typename Action>
auto guardEmDash(const std::string& what, Action&& action) -> decltype(action()) {
  return blog_common::guardStep(what, mapEmDashFailure, std::forward<Action>(action));
}

}  // namespace tolvara
