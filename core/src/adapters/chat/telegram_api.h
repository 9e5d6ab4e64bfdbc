// The small part of the Telegram Bot API the Telegram adapter uses: method addresses under the
// bot token, GET, JSON and multipart calls, the answer envelope, and every refusal as a
// TelegramApiError that words itself for the user.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http/multipart_body.h"
#include "http/tolvara_http.h"
#include "http/tolvara_response.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

class AdapterContext;

inline constexpr std::string_view kTelegramApiHost = "https://api.telegram.org";

class TelegramApiError : public std::runtime_error {
 public:
  TelegramApiError(std::string method, int status, std::optional<std::int64_t> errorCode,
                   std::string description, std::optional<std::chrono::microseconds> retryAfter,
                   std::optional<std::string> migrateToChatId, std::string body);

  const std::string& method() const { return method_; }
  int status() const { return status_; }
  const std::optional<std::int64_t>& errorCode() const { return errorCode_; }
  const std::string& description() const { return description_; }
  const std::optional<std::chrono::microseconds>& retryAfter() const { return retryAfter_; }
  const std::optional<std::string>& migrateToChatId() const { return migrateToChatId_; }
  const std::string& body() const { return body_; }
  // The envelope's error code when it has one, else the HTTP status.
  [[nodiscard]] std::int64_t effectiveCode() const;
  [[nodiscard]] PublishError toPublishError() const;

 private:
  std::string method_;
  int status_;
  std::optional<std::int64_t> errorCode_;
  std::string description_;
  std::optional<std::chrono::microseconds> retryAfter_;
  std::optional<std::string> migrateToChatId_;
  std::string body_;
};

// One per sign-in or publish call. The token is part of every address, so addresses never go
// into a message or a log line.
class TelegramApi {
 public:
  TelegramApi(AdapterContext& context, std::string token,
              std::string apiHost = std::string(kTelegramApiHost));

  [[nodiscard]] std::string url(std::string_view method) const;
  [[nodiscard]] std::optional<Json> get(const std::string& method,
                                        const QueryParameters& query = {}) const;
  [[nodiscard]] std::optional<Json> postJson(const std::string& method, const Json& body) const;
  [[nodiscard]] std::optional<Json> multipart(const std::string& method, const FormFields& fields,
                                              const std::vector<HttpFilePart>& files) const;
  // The calls as answered, for a create that checks the answer itself with `result`.
  [[nodiscard]] TolvaraResponse postJsonAnswer(const std::string& method, const Json& body) const;
  [[nodiscard]] TolvaraResponse multipartAnswer(const std::string& method, const FormFields& fields,
                                                const std::vector<HttpFilePart>& files) const;
  // The envelope's "result" (nothing when it has none); a TelegramApiError for a refusal.
  [[nodiscard]] std::optional<Json> result(const std::string& method,
                                           const TolvaraResponse& response) const;

 private:
  AdapterContext& context_;
  std::string token_;
  std::string apiHost_;
};

}  // namespace tolvara
