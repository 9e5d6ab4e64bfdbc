// The client of one Ghost site's Admin API: the Admin API key of a custom integration and the
// short-lived token made from it for every request, the endpoints below "/ghost/api/admin/",
// image and media uploads, and the wording of the site's failures.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blog_common.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// A pasted key that is not of the form "id:secret" in hexadecimal.
class GhostKeyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Admin API key. The secret signs the tokens and is never shown: the key prints as its id.
class GhostAdminKey {
 public:
  // Throws GhostKeyFormatError ("expected id:secret", "id and secret must be hexadecimal").
  [[nodiscard]] static GhostAdminKey parse(std::string_view text);

  const std::string& id() const { return id_; }
  // Lower-case hexadecimal.
  const std::string& secret() const { return secret_; }
  // "id:secret", as the account's secret store keeps it.
  [[nodiscard]] std::string stored() const { return id_ + ":" + secret_; }

  // The HS256 token Ghost accepts for five minutes from `time` (whole seconds).
  [[nodiscard]] std::string token(Timestamp time) const;

 private:
  GhostAdminKey(std::string id, std::string secret)
      : id_(std::move(id)), secret_(std::move(secret)) {}

  std::string id_;
  std::string secret_;
};

// The key from the connect form; a malformed one fails on the "adminKey" field.
[[nodiscard]] GhostAdminKey parseGhostKeyForConnect(std::string_view text);

class GhostApi {
 public:
  // Without a key, requests go unauthenticated (the public site information only).
  GhostApi(std::string base, AdapterContext& context, std::optional<GhostAdminKey> key);

  [[nodiscard]] std::string endpoint(std::string_view path,
                                     const QueryParameters& query = {}) const;
  // Each throws HttpFailure for an answer outside 2xx.
  [[nodiscard]] TolvaraResponse get(std::string_view path, const QueryParameters& query = {}) const;
  [[nodiscard]] TolvaraResponse postJson(const Json& body, const QueryParameters& query) const;
  [[nodiscard]] TolvaraResponse uploadImage(const std::filesystem::path& file,
                                            const std::string& mimeType,
                                            const std::string& fileName) const;
  [[nodiscard]] TolvaraResponse uploadMedia(const std::filesystem::path& file,
                                            const std::string& mimeType,
                                            const std::string& fileName,
                                            const std::optional<HttpFilePart>& thumbnail) const;
  [[nodiscard]] TolvaraResponse delete_(std::string_view path) const;

  const std::string& base() const { return base_; }

 private:
  [[nodiscard]] HttpHeaders headers() const;
  // A fresh token for every attempt, a retry included.
  [[nodiscard]] SignHeaders signer() const;

  std::string base_;
  AdapterContext& context_;
  std::optional<GhostAdminKey> key_;
};

// The first entry of an answer's "errors" list.
struct GhostErrorBody {
  std::string type;  // "type", else "errorType"; empty when neither
  std::optional<std::string> message;
  std::optional<std::string> context;  // Ghost's longer explanation
};

[[nodiscard]] GhostErrorBody ghostErrorOf(const TolvaraResponse& response);
// `label` names the step and begins the message.
[[nodiscard]] PublishError mapGhostFailure(const HttpFailure& failure, const std::string& label);

// Runs one remote step and words its failures with the step's label.
template <typename Action>
auto guardGhost(const std::string& label, Action&& action) -> decltype(action()) {
  return blog_common::guardStep(label, mapGhostFailure, std::forward<Action>(action));
}

}  // namespace tolvara
