// Two configured media hosts joined: every file goes to the main host, and to the second one
// when the main host fails or cannot take the file, with a report each time that happens.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media_hosts/media_host.h"
#include "util/logger.h"

namespace tolvara {

class FallbackMediaHost : public MediaHost {
 public:
  // Called on each fallback upload, possibly from several upload threads at once.
  using FallbackReport = std::function<void(const std::string& text)>;

  inline static const std::string kFallbackSuffix = "@fallback";

  FallbackMediaHost(std::shared_ptr<MediaHost> primary, std::shared_ptr<MediaHost> fallback,
                    Logger log, FallbackReport onFallback = {});

  const MediaHost& primary() const { return *primary_; }
  const MediaHost& fallback() const { return *fallback_; }

  std::string id() const override { return primary_->id(); }
  std::string name() const override { return primary_->name(); }
  // None when either host has no limit, else the larger limit.
  std::optional<std::int64_t> maxBytes() const override;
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
  // Hands one file to a host: as bytes or from disk, whichever the caller gave.
  using Store = std::function<HostedMedia(MediaHost& host)>;
  HostedMedia store(const MediaAttachment& file, std::int64_t size, const Store& into);
  HostedMedia viaFallback(const Store& into) const;
  void report(const std::string& text) const;

  std::shared_ptr<MediaHost> primary_;
  std::shared_ptr<MediaHost> fallback_;
  FallbackReport onFallback_;
  Logger log_;
};

}  // namespace tolvara
