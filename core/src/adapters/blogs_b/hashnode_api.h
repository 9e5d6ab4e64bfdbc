// Hashnode's GraphQL API: one document per call to the account's endpoint, the "data" object
// back, every GraphQL error (even on a 2xx answer) thrown as a HashnodeError, and the mapping of
// those errors to what the user reads.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

class AdapterContext;

inline constexpr const char* kHashnodeDefaultEndpoint = "https://gql.hashnode.com";
inline constexpr const char* kHashnodeRetiredHost = "api.hashnode.com";
inline constexpr const char* kHashnodeWebRoot = "https://hashnode.com";

class HashnodeError : public std::runtime_error {
 public:
  HashnodeError(std::optional<std::string> code, std::string message, int status, std::string raw,
                std::optional<std::chrono::microseconds> retryAfter = std::nullopt);

  const std::optional<std::string>& code() const { return code_; }
  const std::string& message() const { return message_; }
  int status() const { return status_; }
  const std::string& raw() const { return raw_; }
  const std::optional<std::chrono::microseconds>& retryAfter() const { return retryAfter_; }
  [[nodiscard]] bool isProRequired() const;
  [[nodiscard]] bool isInputError() const;

 private:
  std::optional<std::string> code_;
  std::string message_;
  int status_;
  std::string raw_;
  std::optional<std::chrono::microseconds> retryAfter_;
};

// The current endpoint for an absent address, one without a host, or the retired host.
[[nodiscard]] Url hashnodeEndpointOrDefault(const std::optional<Url>& endpoint);

class HashnodeApi {
 public:
  HashnodeApi(AdapterContext& context, std::string token, Url endpoint);

  // The answer's "data" object; throws HashnodeError for every GraphQL or HTTP failure.
  [[nodiscard]] Json call(const std::string& document, const Json& variables = Json::object());

  const Url& endpoint() const { return endpoint_; }

 private:
  AdapterContext& context_;
  std::string token_;
  Url endpoint_;
};

[[nodiscard]] PublishError hashnodePublishError(const HashnodeError& error,
                                                const std::string& label);

}  // namespace tolvara
