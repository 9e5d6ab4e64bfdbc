#include "adapters/meta/graph.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "adapters/lenient_json.h"
#include "util/digest.h"
#include "util/number_text.h"
#include "util/timestamp.h"
#include "util/whitespace.h"

namespace tolvara {

std::string graphAddress(const std::string& base, const std::string& version,
                         const std::string& path, const QueryParameters& query) {
  const std::string relative = !path.empty() && path.front() == '/' ? path.substr(1) : path;
  std::string address = base + "/" + version + "/" + relative;
  if (!query.empty()) address += "?" + encodeQuery(query);
  return address;
}

std::string appSecretProof(const std::string& token, const std::string& appSecret) {
  return lowerHex(hmacSha256(appSecret, token));
}

QueryParameters withToken(QueryParameters params, const std::string& token,
                          const std::optional<std::string>& appSecret) {
  params.emplace_back("access_token", token);
  if (appSecret && !appSecret->empty()) {
    params.emplace_back("appsecret_proof", appSecretProof(token, *appSecret));
  }
  return params;
}

std::optional<std::string> graphString(const Json& object, const char* key) {
  const Json* value = lenient_json::at(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    auto text = value->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  if (value->is_number_integer()) return value->dump();
  if (value->is_number_float()) return shortestDoubleText(value->get<double>());
  return std::nullopt;
}

std::optional<std::int64_t> graphInteger(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  const std::string text =
      value->is_string() ? trimSpace(value->get<std::string>()) : value->dump();
  std::int64_t out = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

namespace {

std::optional<std::string> textForm(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

}  // namespace

std::optional<GraphError> GraphError::parse(const Json& answer) {
  const Json* error = lenient_json::at(answer, "error");
  if (error == nullptr || !error->is_object()) return std::nullopt;
  GraphError out;
  out.message = textForm(lenient_json::at(*error, "message")).value_or("Unknown Facebook error");
  out.code = graphInteger(lenient_json::at(*error, "code"));
  out.subcode = graphInteger(lenient_json::at(*error, "error_subcode"));
  out.userMessage = textForm(lenient_json::at(*error, "error_user_msg"));
  const Json* transient = lenient_json::at(*error, "is_transient");
  out.transient = transient != nullptr && transient->is_boolean() && transient->get<bool>();
  return out;
}

std::string GraphError::display() const {
  std::string out = message;
  if (code) {
    out += " (#" + std::to_string(*code);
    if (subcode) out += "/" + std::to_string(*subcode);
    out += ")";
  }
  if (userMessage && !userMessage->empty()) out += " - " + *userMessage;
  return out;
}

std::optional<std::chrono::microseconds> businessUseCaseWait(const TolvaraResponse& response) {
  const auto header = response.header("x-business-use-case-usage");
  if (!header) return std::nullopt;
  const Json usage = Json::parse(*header, nullptr, false);
  if (usage.is_discarded() || !usage.is_object()) return std::nullopt;
  std::int64_t most = 0;
  for (const auto& [key, entries] : usage.items()) {
    if (!entries.is_array()) continue;
    for (const Json& entry : entries) {
      if (!entry.is_object()) continue;
      most = std::max(
          most,
          graphInteger(lenient_json::at(entry, "estimated_time_to_regain_access")).value_or(0));
    }
  }
  if (most <= 0) return std::nullopt;
  // A hostile count of minutes is held at the longest wait a time can carry.
  constexpr std::int64_t kMostMinutes = std::numeric_limits<std::int64_t>::max() / 60;
  return clampedSeconds(std::min(most, kMostMinutes) * 60);
}

QueryParameters landedParameters(const std::string& address) {
  const auto url = Url::parse(trimSpace(address));
  if (!url) return {};
  QueryParameters params = url->queryParameters();
  if (url->fragment && url->fragment->find('=') != std::string::npos) {
    for (auto& entry : parseQueryString(*url->fragment)) {
      std::erase_if(params, [&](const auto& p) { return p.first == entry.first; });
      params.emplace_back(std::move(entry));
    }
  }
  return params;
}

std::optional<std::string> parameter(const QueryParameters& params, const std::string& key) {
  for (auto it = params.rbegin(); it != params.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return std::nullopt;
}

bool stateMatches(const QueryParameters& params, const std::string& sent) {
  const auto state = parameter(params, "state");
  return state && !sent.empty() && *state == sent;
}

std::string addressSkippedNotice(const std::string& network) {
  return network + " has the post; publishing was cancelled before its address was read.";
}

std::string asSentence(const std::string& text) {
  std::string out = trimSpaceEnd(text);
  if (out.empty()) return out;
  const char last = out.back();
  if (last != '.' && last != '!' && last != '?') out += ".";
  return out;
}

}  // namespace tolvara
