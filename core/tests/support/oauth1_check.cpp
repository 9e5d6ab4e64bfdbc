#include "support/oauth1_check.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "util/base64.h"
#include "util/digest.h"

namespace tolvara::testing {
namespace {

// RFC 3986: unreserved bytes stay, every other byte is %XX in upper case.
std::string oauthEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string oauthDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string oauthTrim(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

bool oauth1SignatureValid(const httplib::Request& req, const std::string& base,
                          const OAuth1Keys& keys, std::int64_t now) {
  const std::string header = req.get_header_value("Authorization");
  if (header.rfind("OAuth ", 0) != 0) return false;
  std::map<std::string, std::string> oauth;
  std::size_t start = 6;
  while (start < header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    const std::string pair = oauthTrim(header.substr(start, end - start));
    const auto eq = pair.find('=');
    if (eq != std::string::npos) {
      std::string value = pair.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      oauth[pair.substr(0, eq)] = oauthDecode(value);
    }
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> params;
  for (const auto& [key, value] : oauth) {
    if (key != "oauth_signature" && key != "realm") {
      params.emplace_back(oauthEncode(key), oauthEncode(value));
    }
  }
  // httplib puts the query and a url-encoded form body into params; a multipart body is not
  // signed.
  for (const auto& [key, value] : req.params) {
    params.emplace_back(oauthEncode(key), oauthEncode(value));
  }
  std::sort(params.begin(), params.end());
  std::string joined;
  for (const auto& [key, value] : params) {
    if (!joined.empty()) joined += '&';
    joined += key + "=" + value;
  }
  const std::string address = base + req.path;
  const std::string baseString =
      req.method + "&" + oauthEncode(address) + "&" + oauthEncode(joined);
  const std::string expected = base64Encode(
      hmacSha1(oauthEncode(keys.consumerSecret) + "&" + oauthEncode(keys.tokenSecret), baseString));
  const auto stamp = std::stoll(oauth.count("oauth_timestamp") ? oauth["oauth_timestamp"] : "0");
  return oauth["oauth_consumer_key"] == keys.consumerKey && oauth["oauth_token"] == keys.token &&
         oauth["oauth_signature_method"] == "HMAC-SHA1" && oauth["oauth_signature"] == expected &&
         std::llabs(now - stamp) < 300 && !oauth["oauth_nonce"].empty();
}

bool oauth1ParamsValid(const std::string& method, const std::string& address,
                       const std::vector<std::pair<std::string, std::string>>& params,
                       const OAuth1Keys& keys, std::int64_t now) {
  std::map<std::string, std::string> oauth;
  std::vector<std::pair<std::string, std::string>> signedPairs;
  for (const auto& [key, value] : params) {
    if (key.rfind("oauth_", 0) == 0) oauth[key] = value;
    if (key != "oauth_signature") signedPairs.emplace_back(oauthEncode(key), oauthEncode(value));
  }
  std::sort(signedPairs.begin(), signedPairs.end());
  std::string joined;
  for (const auto& [key, value] : signedPairs) {
    if (!joined.empty()) joined += '&';
    joined += key + "=" + value;
  }
  const std::string baseString = method + "&" + oauthEncode(address) + "&" + oauthEncode(joined);
  const std::string expected = base64Encode(
      hmacSha1(oauthEncode(keys.consumerSecret) + "&" + oauthEncode(keys.tokenSecret), baseString));
  const auto stamp = std::stoll(oauth.count("oauth_timestamp") ? oauth["oauth_timestamp"] : "0");
  const bool tokenRight =
      keys.token.empty() ? !oauth.count("oauth_token") : oauth["oauth_token"] == keys.token;
  return oauth["oauth_consumer_key"] == keys.consumerKey && tokenRight &&
         oauth["oauth_signature_method"] == "HMAC-SHA1" && oauth["oauth_version"] == "1.0" &&
         oauth["oauth_signature"] == expected && std::llabs(now - stamp) < 300 &&
         !oauth["oauth_nonce"].empty();
}

}  // namespace tolvara::testing
