// The sync file as an object in an S3-compatible bucket. Conditional PUTs (If-Match,
// If-None-Match) make the version test and the replacement one step; a store that does not
// understand them is written plainly, checked just before and after, and reported as not atomic.
#pragma once

#include <optional>
#include <string>

#include "http/tolvara_http.h"
#include "media_hosts/s3_object_address.h"
#include "media_hosts/sigv4_signer.h"
#include "sync/sync_backend.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

struct S3SyncSettings {
  std::string endpoint;
  std::string bucket;
  std::string accessKeyId;
  std::string secretAccessKey;
  std::optional<std::string> region{};  // blank or none: the endpoint's usual region
  std::string folder{};
  S3AddressingStyle addressing = S3AddressingStyle::auto_;
};

class S3SyncBackend : public SyncBackend {
 public:
  // Throws SyncBackendException for an endpoint that is not an http(s) address.
  S3SyncBackend(TolvaraHttp http, const S3SyncSettings& settings, Clock clock = systemClock,
                Logger log = Logger("sync.s3"));

  bool atomicWrites() const override { return !plainWrites_; }
  // Every device reads the store itself.
  std::chrono::milliseconds deliveryDelay() const override { return {}; }
  void check() override;
  std::optional<SyncBlob> read() override;
  SyncVersionLook lookVersion() override;
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;

  [[nodiscard]] std::string fileUri() const { return bucket_.objectUri(fileKey_); }
  [[nodiscard]] const std::string& fileKey() const { return fileKey_; }

 private:
  TolvaraResponse call(const std::string& action, const std::function<TolvaraResponse()>& request);
  TolvaraResponse signedSend(const std::string& method, const std::string& key,
                             const std::string& action, HttpHeaders headers = {},
                             const std::optional<std::string>& body = std::nullopt);
  TolvaraResponse put(const std::string& body, const std::optional<std::string>& expected,
                      bool conditional);
  // The object's current tag (nothing when it does not exist), for plain writes.
  std::optional<std::string> currentTag();
  [[nodiscard]] SyncBackendException error(const std::string& action,
                                           const TolvaraResponse& answer) const;

  TolvaraHttp http_;
  S3Bucket bucket_;
  std::string fileKey_;
  std::string testKey_;
  SigV4Signer signer_;
  Clock clock_;
  Logger log_;
  bool plainWrites_ = false;
};

}  // namespace tolvara
