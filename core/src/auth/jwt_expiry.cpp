#include "auth/jwt_expiry.h"

#include <cmath>

#include "util/base64.h"
#include "util/json.h"

namespace tolvara {

std::optional<Timestamp> jwtExpiry(std::string_view token) {
  const auto firstDot = token.find('.');
  if (firstDot == std::string_view::npos) return std::nullopt;
  std::string_view payload = token.substr(firstDot + 1);
  payload = payload.substr(0, payload.find('.'));
  const auto decoded = base64UrlDecode(payload);
  if (!decoded) return std::nullopt;
  // Invalid UTF-8 is refused by the JSON parser, as it is by the strict decoder.
  const std::optional<Json> parsed = json::tryParseText(*decoded);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& claims = *parsed;
  const auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number()) return std::nullopt;
  const double millis = std::round(exp->get<double>() * 1000.0);
  // Beyond what a Timestamp holds (about ±292,000 years) counts as unreadable.
  if (!std::isfinite(millis) || std::fabs(millis) > 8.64e15) return std::nullopt;
  return Timestamp(std::chrono::milliseconds(static_cast<std::int64_t>(millis)));
}

std::optional<Timestamp> jwtSignInEnd(std::string_view token, Timestamp now) {
  const auto expiry = jwtExpiry(token);
  if (!expiry) return std::nullopt;
  if (*expiry - now > std::chrono::days(36525)) return std::nullopt;
  return expiry;
}

}  // namespace tolvara
