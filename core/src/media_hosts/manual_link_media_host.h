// "My own links": the user puts each file online under its own name; this host only builds
// the file's public address from a link pattern with "{name}". It uploads and deletes nothing.
#pragma once

#include <optional>
#include <string>

#include "media_hosts/media_host.h"
#include "media_hosts/media_host_support.h"

namespace tolvara {

class ManualUrlMediaHost : public MediaHost {
 public:
  // "urlTemplate": an https address containing {name}, or absent.
  static ManualUrlMediaHost fromConfig(const MediaHostSettings& settings);

  const std::optional<std::string>& urlTemplate() const { return urlTemplate_; }
  // The attachment's public address; none without a pattern.
  [[nodiscard]] std::optional<std::string> templateUrlFor(const MediaAttachment& file) const;

  std::string id() const override { return "manual"; }
  std::string name() const override { return "My own links"; }
  std::optional<std::int64_t> maxBytes() const override { return std::nullopt; }
  std::string verifiedMessage() const override;

  HostedMedia upload(const MediaAttachment& file, const std::string& bytes,
                     std::optional<std::chrono::seconds> ttl = std::nullopt,
                     const TolvaraHttp* via = nullptr) override;
  // Reads nothing: the user already put the file online.
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl = std::nullopt,
                         const TolvaraHttp* via = nullptr) override;
  void delete_(const HostedMedia&) override {}
  void verify() override {}

 private:
  explicit ManualUrlMediaHost(std::optional<std::string> urlTemplate)
      : urlTemplate_(std::move(urlTemplate)) {}

  [[nodiscard]] HostedMedia linkFor(const MediaAttachment& file) const;

  std::optional<std::string> urlTemplate_;
};

}  // namespace tolvara
