// Catbox (permanent; deletable with the user's account hash) and Litterbox (gone after 1 to 72
// hours). Same people, same anonymous multipart upload answering a bare URL, so one class.
#pragma once

#include <optional>
#include <string>

#include "http/tolvara_http.h"
#include "media_hosts/litterbox_time.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_options.h"
#include "media_hosts/media_host_support.h"

namespace tolvara {

struct PublicFileHostEndpoints {
  std::string catboxApi = "https://catbox.moe/user/api.php";
  std::string litterboxApi = "https://litterbox.catbox.moe/resources/internals/api.php";
  std::string catboxHome = "https://catbox.moe/";
};

class CatboxMediaHost : public MediaHost {
 public:
  static constexpr std::int64_t kCatboxMaxBytes = 200'000'000;
  static constexpr std::int64_t kLitterboxMaxBytes = 1'000'000'000;
  static constexpr std::int64_t kLargestCatboxGif = 20'000'000;

  // Catbox: "userhash" (optional). The permanent host reads no clock.
  static CatboxMediaHost catbox(const MediaHostSettings& settings, TolvaraHttp http,
                                const MediaHostOptions& options,
                                PublicFileHostEndpoints endpoints = {});
  // Litterbox: "time" (1h, 12h, 24h or 72h; 1h when absent).
  static CatboxMediaHost litterbox(const MediaHostSettings& settings, TolvaraHttp http,
                                   const MediaHostOptions& options,
                                   PublicFileHostEndpoints endpoints = {});

  bool temporary() const { return temporary_; }
  LitterboxTime time() const { return time_; }
  const std::optional<std::string>& userhash() const { return userhash_; }
  // The retention of one Litterbox upload: the configured one, or longer when `ttl` needs it.
  LitterboxTime timeFor(std::optional<std::chrono::seconds> ttl) const;

  std::string id() const override { return temporary_ ? "litterbox" : "catbox"; }
  std::string name() const override { return temporary_ ? "Litterbox (temporary)" : "Catbox"; }
  std::optional<std::int64_t> maxBytes() const override {
    return temporary_ ? kLitterboxMaxBytes : kCatboxMaxBytes;
  }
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
  CatboxMediaHost(TolvaraHttp http, bool temporary, std::optional<std::string> userhash,
                  LitterboxTime time, const MediaHostOptions& options,
                  PublicFileHostEndpoints endpoints);
  HostedMedia uploadFor(const MediaAttachment& file, const UploadContent& content,
                        LitterboxTime time, const TolvaraHttp& client) const;
  std::string errorName() const { return temporary_ ? "Litterbox" : "Catbox"; }
  std::string apiAddress() const;

  TolvaraHttp http_;
  bool temporary_;
  std::optional<std::string> userhash_;
  LitterboxTime time_;
  Clock clock_;
  Logger log_;
  MediaHostDelay delay_;
  PublicFileHostEndpoints endpoints_;
};

}  // namespace tolvara
