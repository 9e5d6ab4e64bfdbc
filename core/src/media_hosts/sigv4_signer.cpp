#include "media_hosts/sigv4_signer.h"

#include <algorithm>
#include <utility>

#include <date/date.h>

#include "util/ascii.h"
#include "util/digest.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

// SigV4 canonical form: trimmed, inner white-space runs collapsed to one space.
std::string canonicalHeaderValue(std::string_view value) {
  std::string out;
  bool pendingSpace = false;
  for (const char c : value) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

std::map<std::string, std::vector<std::string>> groupedQuery(const Url& uri) {
  std::map<std::string, std::vector<std::string>> grouped;
  for (auto& [name, value] : uri.queryParameters()) grouped[name].push_back(value);
  return grouped;
}

}  // namespace

SigV4Signer::SigV4Signer(std::string accessKeyId, std::string secretAccessKey, std::string region)
    : accessKeyId_(std::move(accessKeyId)),
      secretAccessKey_(std::move(secretAccessKey)),
      region_(std::move(region)) {}

std::string SigV4Signer::formatAmzDate(Timestamp time) {
  return date::format("%Y%m%dT%H%M%SZ", std::chrono::floor<std::chrono::seconds>(time));
}

std::string SigV4Signer::uriEncode(std::string_view text) {
  return percentEncode(text);
}

std::string SigV4Signer::canonicalUri(const Url& uri) {
  if (uri.path.empty()) return "/";
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = uri.path.find('/', start);
    const std::string_view segment = std::string_view(uri.path).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    // Bad escapes are signed exactly as sent, or S3 would compute another signature.
    out += uriEncode(percentDecodeStrict(segment).value_or(std::string(segment)));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string SigV4Signer::canonicalQuery(
    const std::map<std::string, std::vector<std::string>>& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, values] : query) {
    if (values.empty()) pairs.emplace_back(uriEncode(name), "");
    for (const auto& value : values) pairs.emplace_back(uriEncode(name), uriEncode(value));
  }
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

std::string SigV4Signer::hostHeader(const Url& uri) {
  std::string host = uri.host.find(':') != std::string::npos ? "[" + uri.host + "]" : uri.host;
  if (!uri.port) return host;
  const bool defaultPort =
      (uri.scheme == "https" && *uri.port == 443) || (uri.scheme == "http" && *uri.port == 80);
  return defaultPort ? host : host + ":" + std::to_string(*uri.port);
}

std::string SigV4Signer::signingKey(std::string_view dateDigits) const {
  const std::string k1 = hmacSha256("AWS4" + secretAccessKey_, dateDigits);
  const std::string k2 = hmacSha256(k1, region_);
  const std::string k3 = hmacSha256(k2, service_);
  return hmacSha256(k3, "aws4_request");
}

std::string SigV4Signer::stringToSignFor(const std::string& amzDate, const std::string& scope,
                                         const std::string& canonicalRequest) const {
  return std::string(kAlgorithm) + "\n" + amzDate + "\n" + scope + "\n" +
         sha256Hex(canonicalRequest);
}

SigV4Signature SigV4Signer::sign(std::string_view method, Timestamp time, const Url& uri,
                                 const std::map<std::string, std::string>& headers,
                                 std::string_view payloadHash) const {
  const std::string amzDate = formatAmzDate(time);
  const std::string day = amzDate.substr(0, 8);
  const std::string scope = day + "/" + region_ + "/" + service_ + "/aws4_request";

  std::map<std::string, std::string> canonical;
  for (const auto& [name, value] : headers) canonical[asciiLower(name)] = value;
  if (!canonical.contains("host")) canonical["host"] = hostHeader(uri);
  canonical["x-amz-date"] = amzDate;
  canonical["x-amz-content-sha256"] = std::string(payloadHash);

  std::string signedHeaders;
  std::string canonicalHeaders;
  for (const auto& [name, value] : canonical) {
    if (!signedHeaders.empty()) signedHeaders += ';';
    signedHeaders += name;
    canonicalHeaders += name + ":" + canonicalHeaderValue(value) + "\n";
  }

  const std::string canonicalRequest = asciiUpper(method) + "\n" + canonicalUri(uri) + "\n" +
                                       canonicalQuery(groupedQuery(uri)) + "\n" + canonicalHeaders +
                                       "\n" + signedHeaders + "\n" + std::string(payloadHash);
  const std::string signature =
      lowerHex(hmacSha256(signingKey(day), stringToSignFor(amzDate, scope, canonicalRequest)));

  SigV4Signature result;
  result.headers["Authorization"] = std::string(kAlgorithm) + " Credential=" + accessKeyId_ + "/" +
                                    scope + ",SignedHeaders=" + signedHeaders +
                                    ",Signature=" + signature;
  result.headers["x-amz-date"] = amzDate;
  result.headers["x-amz-content-sha256"] = std::string(payloadHash);
  return result;
}

std::string SigV4Signer::presign(std::chrono::seconds lifetime, Timestamp time,
                                 const Url& uri) const {
  const std::string amzDate = formatAmzDate(time);
  const std::string day = amzDate.substr(0, 8);
  const std::string scope = day + "/" + region_ + "/" + service_ + "/aws4_request";

  auto query = groupedQuery(uri);
  query["X-Amz-Algorithm"] = {std::string(kAlgorithm)};
  query["X-Amz-Credential"] = {accessKeyId_ + "/" + scope};
  query["X-Amz-Date"] = {amzDate};
  query["X-Amz-Expires"] = {std::to_string(lifetime.count())};
  query["X-Amz-SignedHeaders"] = {"host"};
  const std::string canonicalQueryText = canonicalQuery(query);

  const std::string canonicalRequest = "GET\n" + canonicalUri(uri) + "\n" + canonicalQueryText +
                                       "\nhost:" + hostHeader(uri) + "\n\nhost\n" +
                                       std::string(kUnsignedPayload);
  const std::string signature =
      lowerHex(hmacSha256(signingKey(day), stringToSignFor(amzDate, scope, canonicalRequest)));

  std::string host = uri.host.find(':') != std::string::npos ? "[" + uri.host + "]" : uri.host;
  if (uri.port) host += ":" + std::to_string(*uri.port);
  return uri.scheme + "://" + host + canonicalUri(uri) + "?" + canonicalQueryText +
         "&X-Amz-Signature=" + signature;
}

}  // namespace tolvara
