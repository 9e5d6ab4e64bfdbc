// The Lemmy client of one operation: the instance address and community spellings, sign-in,
// community lookup, posts, the pict-rs image store, and the wording of Lemmy's refusals. All
// traffic goes through the run's HTTP client; the login token never enters a message or a
// kept text.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

// An answer without the expected shape.
class LemmyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LemmyUpload {
  std::string url;
  std::optional<std::string> deleteToken{};
  std::optional<std::string> file{};
};

// Scheme, lower-case host and port of what the user typed (a handle is reduced to its host).
// Throws ConnectException on the field "instance".
[[nodiscard]] std::string parseLemmyInstance(const std::string& input);

// One spelling for every way of writing a community: "name" on the account's own instance,
// "name@host" elsewhere; nothing when the input names no community.
[[nodiscard]] std::optional<std::string> normalizeLemmyCommunity(const std::string& input,
                                                                 const std::string& instanceHost);

class LemmyApi {
 public:
  LemmyApi(AdapterContext& context, std::string base, std::optional<std::string> jwt = {});

  [[nodiscard]] std::string endpoint(const std::string& path,
                                     const QueryParameters& query = {}) const;
  // Throw HttpFailure for a non-2xx answer; a body that is no object reads as an empty one.
  [[nodiscard]] Json get(const std::string& path, const QueryParameters& query = {}) const;
  [[nodiscard]] Json post(const std::string& path, const Json& body) const;

  [[nodiscard]] Json login(const std::string& user, const std::string& password,
                           const std::string& code) const;
  void logout() const;
  // Throw LemmyFormatError when the answer holds no community.
  [[nodiscard]] Json getCommunity(const std::string& reference) const;
  [[nodiscard]] Json resolveCommunity(const std::string& reference) const;
  [[nodiscard]] LemmyUpload uploadMedia(const std::string& bytes, const std::string& mediaType,
                                        const std::string& fileName) const;
  // Whether the image store confirmed it; never throws.
  [[nodiscard]] bool deleteUpload(const std::string& deleteToken, const std::string& file) const;

  // Runs `operation`, turning its failures into AdapterException with the token masked.
  template <typename Operation>
  auto guard(const std::string& label, Operation&& operation) const -> decltype(operation()) {
    try {
      return operation();
    } catch (const std::exception& failure) {
      rethrowGuarded(label, failure);
    }
  }

  [[nodiscard]] const std::string& base() const { return base_; }
  [[nodiscard]] std::string host() const { return urlHost(base_); }
  [[nodiscard]] bool loggedIn() const { return jwt_.has_value(); }
  // `text` with every copy of the token shown as "***".
  [[nodiscard]] std::string masked(std::string text) const;
  [[nodiscard]] PublishError masked(PublishError error) const;

 private:
  [[nodiscard]] HttpHeaders authHeaders() const;
  [[nodiscard]] HttpHeaders storeHeaders() const;
  [[noreturn]] void rethrowGuarded(const std::string& label, const std::exception& failure) const;

  AdapterContext& context_;
  std::string base_;
  std::optional<std::string> jwt_;
};

[[nodiscard]] std::optional<std::string> lemmyErrorCode(const TolvaraResponse& response);
[[nodiscard]] PublishError lemmyPublishError(const HttpFailure& failure, const std::string& label,
                                             const Clock& clock = systemClock);
// The AdapterException a failure becomes under `label`; nothing for failures passed on as
// they are (program errors, cancellations).
[[nodiscard]] std::optional<PublishError> lemmyGuardedError(const std::string& label,
                                                            const std::exception& failure);

}  // namespace tolvara
