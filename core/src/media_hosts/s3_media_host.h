// The user's own S3-compatible bucket (AWS S3, Cloudflare R2, Backblaze B2, MinIO): each file
// becomes a new object, handed out by its public address or a presigned link, deleted after
// posting.
#pragma once

#include <array>
#include <string_view>

#include "http/tolvara_http.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_options.h"
#include "media_hosts/media_host_support.h"
#include "media_hosts/s3_object_address.h"
#include "media_hosts/sigv4_signer.h"
#include "util/enum_names.h"
#include "util/url.h"

namespace tolvara {

class S3CompatibleMediaHost : public MediaHost {
 public:
  static constexpr std::int64_t kMaxBytes = 5'000'000'000;
  static constexpr std::chrono::seconds kDefaultLinkLifetime{86400};
  static constexpr std::chrono::seconds kLongestLinkLifetime{7 * 86400};
  static constexpr std::chrono::seconds kVerifyLinkLifetime{300};

  // Keys "endpoint", "bucket", "accessKeyId", "secretAccessKey" (required), "region",
  // "publicBaseUrl", "pathPrefix", "addressing"; raises MediaHostException for bad values.
  S3CompatibleMediaHost(const MediaHostSettings& settings, TolvaraHttp http,
                        const MediaHostOptions& options);

  // The signing region when none is set: "auto" for R2, the region named by an AWS or B2
  // endpoint, else "us-east-1".
  static std::string defaultRegionFor(const Url& endpoint);

  [[nodiscard]] std::string objectUri(const std::string& key) const;
  [[nodiscard]] std::optional<std::string> publicUrlFor(const std::string& key) const;
  [[nodiscard]] bool usesVirtualHost() const;
  const std::string& prefix() const { return prefix_; }
  S3AddressingStyle addressing() const { return addressing_; }
  const SigV4Signer& signer() const { return signer_; }

  std::string id() const override { return "s3"; }
  std::string name() const override { return "S3-compatible bucket"; }
  std::optional<std::int64_t> maxBytes() const override { return kMaxBytes; }
  std::string verifiedMessage() const override;

  HostedMedia upload(const MediaAttachment& file, const std::string& bytes,
                     std::optional<std::chrono::seconds> ttl = std::nullopt,
                     const TolvaraHttp* via = nullptr) override;
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl = std::nullopt,
                         const TolvaraHttp* via = nullptr) override;
  void delete_(const HostedMedia& media) override;
  void verify() override;

 private:
  HostedMedia store(const MediaAttachment& file, const UploadContent& content,
                    std::optional<std::chrono::seconds> ttl, const TolvaraHttp& client) const;
  void putObject(const std::string& key, const MediaAttachment& file, const UploadContent& content,
                 const TolvaraHttp& client) const;
  [[noreturn]] void raiseS3Error(const TolvaraResponse& answer, const std::string& verb,
                                 const std::optional<std::string>& action) const;

  TolvaraHttp http_;
  Url endpoint_;
  std::string bucket_;
  std::optional<Url> publicBaseUrl_;
  std::string prefix_;
  S3AddressingStyle addressing_ = S3AddressingStyle::auto_;
  SigV4Signer signer_;
  Clock clock_;
  Logger log_;
  MediaHostDelay delay_;
};

}  // namespace tolvara
