#include "adapters/reconnect_input.h"

#include <algorithm>
#include <cmath>

#include "util/ascii.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::string normalisedKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c != '_' && c != '-') out += c;
  }
  return asciiLower(out);
}

// A stored value as form text; nothing for empty text, lists, maps and null.
std::optional<std::string> answerOf(const Json& value) {
  if (value.is_string()) {
    std::string trimmed = trimSpace(value.get<std::string>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  }
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::floor(number) == number && std::abs(number) < 1e15) {
      return std::to_string(static_cast<long long>(number)) + ".0";
    }
    return value.dump();
  }
  return std::nullopt;
}

std::optional<std::string> answerOf(const std::string& value) {
  return answerOf(Json(value));
}

std::optional<std::string> storedValue(const std::string& fieldKey,
                                       const std::optional<std::string>& sourceKey,
                                       const ConnectedAccount& account,
                                       const AccountSecrets& secrets) {
  if (sourceKey) {
    if (const Json* value = json::member(account.config, *sourceKey)) {
      if (auto answer = answerOf(*value)) return answer;
    }
    if (auto it = secrets.find(*sourceKey); it != secrets.end()) return answerOf(it->second);
    return std::nullopt;
  }
  const std::string wanted = normalisedKey(fieldKey);
  for (const auto& [key, value] : account.config.items()) {
    if (normalisedKey(key) != wanted) continue;
    if (auto answer = answerOf(value)) return answer;
  }
  for (const auto& [key, value] : secrets) {
    if (normalisedKey(key) != wanted) continue;
    if (auto answer = answerOf(value)) return answer;
  }
  return std::nullopt;
}

// Only a stored https address is worth re-using; the broker picks loopback and custom-scheme
// redirects anew for each sign-in.
bool isOwnRedirect(const std::string& value) {
  auto url = Url::parse(value);
  return url && url->scheme == "https" && !url->host.empty() && url->host != "localhost" &&
         url->host != "127.0.0.1";
}

}  // namespace

std::optional<std::map<std::string, std::string>> browserReconnectInput(
    const std::vector<ConnectSpec>& specs, const ConnectedAccount& account,
    const AccountSecrets& secrets, const std::map<std::string, std::string>& fieldSources) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  auto spec = std::find_if(specs.begin(), specs.end(),
                           [&](const ConnectSpec& s) { return s.tier == account.tier; });
  if (spec == specs.end() || !spec->usesBrowser) return std::nullopt;
  for (const char* key : {"authMode", "authMethod", "tokenSource", "token_source"}) {
    const Json* value = json::member(account.config, key);
    if (value == nullptr) continue;
    const auto answer = answerOf(*value);
    if (answer && (*answer == "oauth1" || *answer == "pasted" || *answer == "dashboard" ||
                   *answer == "token" || *answer == "password")) {
      return std::nullopt;
    }
  }
  std::map<std::string, std::string> result;
  for (const auto& field : spec->fields) {
    const std::string key = asciiLower(field.key);
    if (key.find("token") != std::string::npos || key.find("password") != std::string::npos) {
      continue;
    }
    std::optional<std::string> source;
    if (auto it = fieldSources.find(field.key); it != fieldSources.end()) source = it->second;
    auto value = storedValue(field.key, source, account, secrets);
    if (value && key.find("redirect") != std::string::npos && !isOwnRedirect(*value)) {
      value.reset();
    }
    if (value && field.kind == FieldKind::select &&
        (!field.options ||
         std::find(field.options->begin(), field.options->end(), *value) == field.options->end())) {
      value.reset();
    }
    if (value) {
      result[field.key] = *value;
    } else if (field.required && !field.defaultValue) {
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace tolvara
