// AWS SigV4 for S3-compatible storage: request signing and expiring presigned GET links.
// Immutable, so one instance can serve concurrent uploads.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/digest.h"
#include "util/timestamp.h"
#include "util/url.h"

namespace tolvara {

inline constexpr std::string_view kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

// Headers to add to the request: "Authorization", "x-amz-date", "x-amz-content-sha256".
struct SigV4Signature {
  std::map<std::string, std::string> headers;
};

class SigV4Signer {
 public:
  SigV4Signer(std::string accessKeyId, std::string secretAccessKey, std::string region);

  const std::string& accessKeyId() const { return accessKeyId_; }
  const std::string& region() const { return region_; }
  const std::string& service() const { return service_; }

  // The caller sends `headers` plus the three returned ones; "host" comes from the URI.
  [[nodiscard]] SigV4Signature sign(std::string_view method, Timestamp time, const Url& uri,
                                    const std::map<std::string, std::string>& headers = {},
                                    std::string_view payloadHash = kEmptyPayloadHash) const;
  // A GET link valid for `lifetime` (whole seconds; callers keep it at or below 7 days).
  [[nodiscard]] std::string presign(std::chrono::seconds lifetime, Timestamp time,
                                    const Url& uri) const;
  // HMAC chain over the eight date digits; 32 bytes.
  [[nodiscard]] std::string signingKey(std::string_view dateDigits) const;

  // "20240305T040607Z".
  static std::string formatAmzDate(Timestamp time);
  // Unreserved bytes kept, every other UTF-8 byte as %XX (a slash too).
  static std::string uriEncode(std::string_view text);
  // The path with each segment decoded once and encoded again ("/" when empty).
  static std::string canonicalUri(const Url& uri);
  static std::string canonicalQuery(const std::map<std::string, std::vector<std::string>>& query);
  // Must match what the HTTP client sends as Host, or the signature fails: default ports
  // are left out.
  static std::string hostHeader(const Url& uri);

 private:
  std::string stringToSignFor(const std::string& amzDate, const std::string& scope,
                              const std::string& canonicalRequest) const;

  std::string accessKeyId_;
  std::string secretAccessKey_;
  std::string region_;
  std::string service_ = "s3";
};

}  // namespace tolvara
