// The credentials one request carried (sign-in headers, tokens in its address, secret fields
// of its body), for masking them wherever the request's failure is written down: servers echo
// requests in their error answers, and those answers become stored errors and copied details.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace tolvara {

// What a masked secret reads as.
inline constexpr std::string_view kMaskedSecret = "***";
// Shorter values are not masked: they could not be told from ordinary words and numbers of an
// answer, and masking them would break the answer apart.
inline constexpr std::size_t kShortestMaskedSecret = 6;

// True for a header, field or parameter name that carries a credential ("Authorization",
// "X-Api-Key", "access_token", "client_secret", "password", ...).
[[nodiscard]] bool isSecretName(std::string_view name);
// A path segment that looks like a credential: a long mix of letters and digits, or anything
// with a colon, as bot and webhook addresses carry.
[[nodiscard]] bool looksLikeToken(std::string_view segment);

class RequestSecrets {
 public:
  // Everything of the request that carries a credential.
  [[nodiscard]] static RequestSecrets of(
      std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
      const Json* jsonBody = nullptr,
      const std::vector<std::pair<std::string, std::string>>* fields = nullptr);

  // One secret, with the spellings an echo may use (percent-encoded, form-encoded, escaped in
  // JSON).
  void add(std::string_view secret);
  void addHeader(std::string_view name, std::string_view value);
  void addAddress(std::string_view url);
  void addFields(const std::vector<std::pair<std::string, std::string>>& fields);
  void addJson(const Json& body);

  [[nodiscard]] bool empty() const { return values_.empty(); }
  // `text` with every occurrence of every secret replaced by kMaskedSecret.
  [[nodiscard]] std::string masked(std::string text) const;

 private:
  void addSpelling(std::string spelling);

  std::vector<std::string> values_;  // longest first, so that no part of a longer one is left
};

}  // namespace tolvara
