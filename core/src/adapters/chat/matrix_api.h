// The small part of the Matrix client-server API the Matrix adapter uses: addresses under a
// homeserver's base (every segment escaped), the bearer token, JSON calls and media uploads,
// and every refusal as a MatrixApiError that knows how to word itself for the user.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http/tolvara_response.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

class AdapterContext;

class MatrixApiError : public std::runtime_error {
 public:
  MatrixApiError(int status, std::optional<std::string> errcode, std::optional<std::string> error,
                 std::optional<std::chrono::microseconds> retryAfter, bool softLogout,
                 std::string body);

  int status() const { return status_; }
  const std::optional<std::string>& errcode() const { return errcode_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::chrono::microseconds>& retryAfter() const { return retryAfter_; }
  bool softLogout() const { return softLogout_; }
  const std::string& body() const { return body_; }
  // The error text, else the errcode, else "HTTP <status>".
  [[nodiscard]] std::string message() const;
  // The error for the user, its message starting with `label` ("Matrix", "Matrix part 2/3").
  [[nodiscard]] PublishError toPublishError(const std::string& label) const;

 private:
  int status_;
  std::optional<std::string> errcode_;
  std::optional<std::string> error_;
  std::optional<std::chrono::microseconds> retryAfter_;
  bool softLogout_;
  std::string body_;
};

using MatrixPath = std::vector<std::string>;

// "client", "v3" and the given segments.
[[nodiscard]] MatrixPath matrixClient(const MatrixPath& segments);

// One per sign-in or publish call; every request goes through the context's client.
class MatrixApi {
 public:
  MatrixApi(AdapterContext& context, std::string base,
            std::optional<std::string> accessToken = std::nullopt);

  const std::string& base() const { return base_; }
  [[nodiscard]] std::string uri(const MatrixPath& segments,
                                const QueryParameters& query = {}) const;

  [[nodiscard]] Json get(const MatrixPath& segments) const;
  // Nothing for an answer 404.
  [[nodiscard]] std::optional<Json> getOptional(const MatrixPath& segments) const;
  [[nodiscard]] Json post(const MatrixPath& segments, const Json& body, bool auth = true,
                          const QueryParameters& query = {}) const;
  [[nodiscard]] Json put(const MatrixPath& segments, const Json& body) const;
  // The PUT as answered, for a create that checks the answer itself.
  [[nodiscard]] TolvaraResponse putAnswer(const MatrixPath& segments, const Json& body) const;
  // The JSON object of a success; a MatrixApiError for anything else.
  [[nodiscard]] Json check(const TolvaraResponse& response) const;
  // Uploads the file to the media store; its "mxc://" address.
  [[nodiscard]] std::string upload(const std::filesystem::path& file,
                                   const std::string& contentType,
                                   const std::string& fileName) const;

 private:
  [[nodiscard]] std::map<std::string, std::string> authorization() const;

  AdapterContext& context_;
  std::string base_;
  std::optional<std::string> accessToken_;
};

// The client base address of the homeserver the user typed (after its well-known document), or
// a ConnectException on "homeserver".
[[nodiscard]] std::string discoverMatrixBase(std::string_view typed, AdapterContext& context);

// Whether plain http may be used with this host: only on this machine.
[[nodiscard]] bool matrixLoopbackHost(std::string_view host);

}  // namespace tolvara
