#include "http/request_secrets.h"

#include <algorithm>
#include <cctype>

#include "util/ascii.h"
#include "util/base64.h"
#include "util/percent_encoding.h"
#include "util/replace_all.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string lowerHexEscapes(std::string text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != '%') continue;
    text[i + 1] = asciiLower(text[i + 1]);
    text[i + 2] = asciiLower(text[i + 2]);
  }
  return text;
}

// Standard base64 as Basic credentials carry it; nothing when it is not.
std::optional<std::string> standardBase64Decode(std::string_view text) {
  std::string urlSafe(text);
  for (char& c : urlSafe) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return base64UrlDecode(urlSafe);
}

// `name="value"` pairs of a parameterised credential (OAuth 1 signatures and the like).
std::vector<std::pair<std::string, std::string>> quotedParameters(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t equals = text.find("=\"", i);
    if (equals == std::string_view::npos) break;
    std::size_t nameStart = equals;
    while (nameStart > i && !std::isspace(static_cast<unsigned char>(text[nameStart - 1])) &&
           text[nameStart - 1] != ',') {
      --nameStart;
    }
    const std::size_t valueEnd = text.find('"', equals + 2);
    if (valueEnd == std::string_view::npos) break;
    out.emplace_back(std::string(text.substr(nameStart, equals - nameStart)),
                     std::string(text.substr(equals + 2, valueEnd - equals - 2)));
    i = valueEnd + 1;
  }
  return out;
}

}  // namespace

bool isSecretName(std::string_view name) {
  const std::string lower = asciiLower(name);
  if (lower == "idempotency-key") return false;
  static constexpr std::string_view kParts[] = {
      "authorization", "authentication", "oauth",   "token",   "secret",     "password", "passwd",
      "signature",     "apikey",         "api-key", "api_key", "credential", "cookie",   "session"};
  for (std::string_view part : kParts) {
    if (contains(lower, part)) return true;
  }
  // "X-Auth", "auth_key", but not "author".
  const bool auth = lower == "auth" || lower.starts_with("auth-") || lower.starts_with("auth_") ||
                    lower.ends_with("-auth") || lower.ends_with("_auth");
  return auth || lower == "key" || lower == "sig" || lower.ends_with("_key") ||
         lower.ends_with("-key");
}

bool looksLikeToken(std::string_view segment) {
  if (contains(segment, ":")) return true;
  if (segment.size() < 16) return false;
  bool letter = false;
  bool digit = false;
  for (unsigned char c : segment) {
    letter = letter || std::isalpha(c);
    digit = digit || std::isdigit(c);
  }
  return letter && digit;
}

RequestSecrets RequestSecrets::of(std::string_view url,
                                  const std::vector<std::pair<std::string, std::string>>& headers,
                                  const Json* jsonBody,
                                  const std::vector<std::pair<std::string, std::string>>* fields) {
  RequestSecrets secrets;
  secrets.addAddress(url);
  for (const auto& [name, value] : headers) secrets.addHeader(name, value);
  if (jsonBody != nullptr) secrets.addJson(*jsonBody);
  if (fields != nullptr) secrets.addFields(*fields);
  return secrets;
}

void RequestSecrets::addSpelling(std::string spelling) {
  if (spelling.size() < kShortestMaskedSecret) return;
  if (std::find(values_.begin(), values_.end(), spelling) != values_.end()) return;
  const auto at = std::find_if(values_.begin(), values_.end(), [&](const std::string& held) {
    return held.size() < spelling.size();
  });
  values_.insert(at, std::move(spelling));
}

void RequestSecrets::add(std::string_view secret) {
  if (secret.size() < kShortestMaskedSecret) return;
  addSpelling(std::string(secret));
  const std::string encoded = percentEncode(secret);
  addSpelling(encoded);
  addSpelling(lowerHexEscapes(encoded));
  addSpelling(percentEncodeComponent(secret));
  addSpelling(formEncode(secret));
  addSpelling(replaceAll(std::string(secret), "/", "\\/"));
  // The secret as written in the address, should it arrive encoded.
  if (const auto decoded = percentDecodeStrict(secret); decoded && *decoded != secret) {
    add(*decoded);
  }
}

void RequestSecrets::addHeader(std::string_view name, std::string_view value) {
  if (!isSecretName(name)) return;
  const std::string whole = trimSpace(std::string(value));
  add(whole);
  const std::size_t blank = whole.find(' ');
  if (blank == std::string::npos) {
    if (std::count(whole.begin(), whole.end(), '.') == 2) add(whole.substr(whole.rfind('.') + 1));
    return;
  }
  const std::string scheme = asciiLower(whole.substr(0, blank));
  const std::string credential = trimSpace(whole.substr(blank + 1));
  add(credential);
  if (scheme == "basic") {
    if (const auto decoded = standardBase64Decode(credential)) {
      add(*decoded);
      if (const auto colon = decoded->find(':'); colon != std::string::npos) {
        add(decoded->substr(colon + 1));
      }
    }
  } else if (std::count(credential.begin(), credential.end(), '.') == 2) {
    // A JWT: its signature alone is enough to forge nothing, but is the part that proves it.
    add(credential.substr(credential.rfind('.') + 1));
  }
  for (const auto& [parameter, parameterValue] : quotedParameters(credential)) {
    if (!isSecretName(parameter)) continue;
    add(parameterValue);
    add(percentDecode(parameterValue, false));
  }
}

void RequestSecrets::addAddress(std::string_view url) {
  const auto parsed = Url::parse(url);
  if (!parsed) return;
  if (!parsed->userInfo.empty()) {
    add(parsed->userInfo);
    if (const auto colon = parsed->userInfo.find(':'); colon != std::string::npos) {
      add(std::string_view(parsed->userInfo).substr(colon + 1));
    }
  }
  std::string_view path = parsed->path;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (looksLikeToken(segment)) {
      add(segment);
      // A bot address carries "<bot id>:<secret>": the secret part on its own.
      if (const auto colon = segment.find(':'); colon != std::string_view::npos) {
        add(segment.substr(colon + 1));
      }
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  for (const auto& [name, value] : parsed->queryParameters()) {
    if (isSecretName(name)) add(value);
  }
}

void RequestSecrets::addFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [name, value] : fields) {
    if (isSecretName(name)) add(value);
  }
}

void RequestSecrets::addJson(const Json& body) {
  if (body.is_array()) {
    for (const auto& entry : body) addJson(entry);
    return;
  }
  if (!body.is_object()) return;
  for (const auto& [name, value] : body.items()) {
    if (value.is_string() && isSecretName(name)) {
      add(value.get<std::string>());
    } else if (value.is_structured()) {
      addJson(value);
    }
  }
}

std::string RequestSecrets::masked(std::string text) const {
  for (const std::string& secret : values_)
    text = replaceAll(std::move(text), secret, kMaskedSecret);
  return text;
}

}  // namespace tolvara
