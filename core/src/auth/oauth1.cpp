#include "auth/oauth1.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/base64.h"
#include "util/digest.h"
#include "util/percent_encoding.h"
#include "util/secure_random.h"

namespace tolvara {

std::string OAuth1::percentEncode(std::string_view text) {
  return tolvara::percentEncode(text);
}

std::string OAuth1::baseUri(std::string_view address) {
  const Url url = Url::parse(address).value_or(Url{});
  std::string out = url.scheme + "://" + url.host;
  if (url.host.find(':') != std::string::npos) out = url.scheme + "://[" + url.host + "]";
  const int defaultPort = url.scheme == "http" ? 80 : url.scheme == "https" ? 443 : -1;
  if (url.port && *url.port != defaultPort) out += ":" + std::to_string(*url.port);
  out += url.path.empty() ? "/" : url.path;
  return out;
}

std::string OAuth1::baseString(std::string_view method, std::string_view address,
                               const QueryParameters& parameters) {
  QueryParameters encoded;
  encoded.reserve(parameters.size());
  for (const auto& [name, value] : parameters) {
    encoded.emplace_back(percentEncode(name), percentEncode(value));
  }
  std::sort(encoded.begin(), encoded.end());
  std::string joined;
  for (const auto& [name, value] : encoded) {
    if (!joined.empty()) joined.push_back('&');
    joined += name + "=" + value;
  }
  return asciiUpper(method) + "&" + percentEncode(baseUri(address)) + "&" + percentEncode(joined);
}

std::string OAuth1::signature(std::string_view baseString, std::string_view consumerSecret,
                              std::string_view tokenSecret) {
  const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
  return base64Encode(hmacSha1(key, baseString));
}

std::string OAuth1::randomNonce() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string nonce;
  for (int i = 0; i < 16; ++i) nonce.push_back(kAlphabet[secureRandomBelow(kAlphabet.size())]);
  return nonce;
}

std::string OAuth1::authorizationHeader(const HeaderArgs& args) {
  QueryParameters protocol = {
      {"oauth_consumer_key", args.consumerKey},
      {"oauth_nonce", args.nonce},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", std::to_string(args.timestamp)},
  };
  if (!args.token.empty()) protocol.emplace_back("oauth_token", args.token);
  protocol.emplace_back("oauth_version", "1.0");

  QueryParameters signedParams;
  if (const auto url = Url::parse(args.uri)) signedParams = url->queryParameters();
  signedParams.insert(signedParams.end(), args.params.begin(), args.params.end());
  signedParams.insert(signedParams.end(), protocol.begin(), protocol.end());
  protocol.emplace_back("oauth_signature",
                        signature(baseString(args.method, args.uri, signedParams),
                                  args.consumerSecret, args.tokenSecret));

  std::stable_sort(protocol.begin(), protocol.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string header = "OAuth ";
  for (std::size_t i = 0; i < protocol.size(); ++i) {
    if (i > 0) header += ", ";
    header += percentEncode(protocol[i].first) + "=\"" + percentEncode(protocol[i].second) + "\"";
  }
  return header;
}

}  // namespace tolvara
