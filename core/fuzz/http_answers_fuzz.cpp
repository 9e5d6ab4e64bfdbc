// Readers of untrusted server and OS text: Retry-After headers and HTTP dates, media types,
// JWT expiry claims, OAuth token answers and the error text cleaner. The first
// byte picks the reader; the rest is the header, token, JSON answer or error text.
#include <chrono>
#include <cstdint>
#include <regex>
#include <string>

#include <date/date.h>

#include "auth/jwt_expiry.h"
#include "auth/oauth_tokens.h"
#include "fuzz_check.h"
#include "http/media_type.h"
#include "http/retry_after.h"
#include "http/safe_details.h"
#include "util/base64.h"

namespace {

using namespace tolvara;
using namespace std::chrono;

const Timestamp kNow = date::sys_days{date::year{2026} / 3 / 14} + hours{12};

// IMF-fixdate, the form servers send.
std::string imfFixdate(Timestamp time) {
  return date::format("%a, %d %b %Y %H:%M:%S GMT", floor<seconds>(time));
}

void retryAfter(const std::string& header) {
  const std::optional<Timestamp> when = parseHttpDate(header);
  if (when) {
    const auto year = date::year_month_day(floor<date::days>(*when)).year();
    if (year >= date::year{1000} && year <= date::year{9999}) {
      FUZZ_CHECK(parseHttpDate(imfFixdate(*when)) == when);
    }
  }
  const std::optional<microseconds> wait = parseRetryAfter(header, kNow);
  if (when && wait) {
    // A date is a wait up to that moment, never a negative one.
    FUZZ_CHECK(*wait >= microseconds::zero());
    FUZZ_CHECK(*wait == std::max(microseconds::zero(), duration_cast<microseconds>(*when - kNow)));
  }
}

void mediaType(std::string_view text) {
  const std::optional<MediaType> parsed = MediaType::parse(text);
  if (!parsed) return;
  const std::optional<MediaType> again = MediaType::parse(parsed->toString());
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->type == parsed->type && again->subtype == parsed->subtype);
  FUZZ_CHECK(again->parameters == parsed->parameters);
}

void jwt(std::string_view text) {
  // Both as a token given whole and as the claims of a well-formed token.
  for (const std::string& token :
       {std::string(text), "eyJhbGciOiJub25lIn0." + base64UrlEncodeUnpadded(text) + ".sig"}) {
    const std::optional<Timestamp> expiry = jwtExpiry(token);
    const std::optional<Timestamp> end = jwtSignInEnd(token, kNow);
    if (end) {
      FUZZ_CHECK(end == expiry);
      FUZZ_CHECK(*end - kNow <= date::days(36525));
    }
  }
}

void tokenAnswer(std::string_view text) {
  const Json answer = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) return;
  std::optional<OAuthTokens> tokens;
  try {
    tokens = OAuthTokens::fromTokenResponse(answer, kNow);
  } catch (const JsonReadError&) {
    return;
  }
  // Round trip through the secret-store form must lose nothing.
  const std::optional<OAuthTokens> kept = OAuthTokens::fromSecrets(tokens->toSecrets());
  FUZZ_CHECK(kept);
  FUZZ_CHECK(kept->accessToken == tokens->accessToken);
  FUZZ_CHECK(kept->refreshToken == tokens->refreshToken);
  FUZZ_CHECK(kept->tokenType == tokens->tokenType);
  FUZZ_CHECK(kept->scope == tokens->scope);
  FUZZ_CHECK(kept->expiresAt == tokens->expiresAt);
}

// The cleaning rules written as regular expressions. std::regex recurses per character, so it
// serves as the reference for short texts only. A scheme is matched in any case ("Https://" is
// the same address); the labels are matched as written.
std::string referenceSafeDetails(const std::string& input) {
  static const std::regex webAddress(R"((https?://)([^/\s?#]+)[^\s]*)", std::regex::icase);
  static const std::regex bareUri(R"(uri=(?![Hh][Tt][Tt][Pp][Ss]?://)\S+)");
  static const std::regex labelledValue(R"(\b(address|port|errno|uri)\s*=\s*\S*)");
  static const std::regex quotesSent(R"(["{}&]|\S=\S)");
  std::string cleaned;
  auto last = input.cbegin();
  for (std::sregex_iterator it(input.begin(), input.end(), webAddress), end; it != end; ++it) {
    cleaned.append(last, (*it)[0].first);
    std::string authority = (*it)[2].str();
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    cleaned += (*it)[1].str() + authority;
    last = (*it)[0].second;
  }
  cleaned.append(last, input.cend());
  cleaned = std::regex_replace(cleaned, bareUri, "uri=(address removed)");
  const std::string probe = std::regex_replace(cleaned, labelledValue, "");
  if (std::regex_search(probe, quotesSent)) return std::string(kQuotedSystemMessage);
  return cleaned;
}

void errorText(const std::string& text) {
  const std::string cleaned = safeDetails(text);
  if (text.size() <= 2048) FUZZ_CHECK(cleaned == referenceSafeDetails(text));
  if (cleaned == kQuotedSystemMessage) return;
  // No web address keeps a path, query, fragment or user part.
  static const std::regex kept(R"(https?://[^/\s?#@]+[/?#@])", std::regex::icase);
  FUZZ_CHECK(!std::regex_search(cleaned, kept));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0:
      retryAfter(text);
      break;
    case 1:
      mediaType(text);
      break;
    case 2:
      jwt(text);
      break;
    case 3:
      tokenAnswer(text);
      break;
    case 4:
      errorText(text);
      break;
  }
  return 0;
}
