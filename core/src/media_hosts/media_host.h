// What every media host offers: put one file of a post at a public address, remove it again,
// and prove that its settings work. Networks that fetch media by address see only this.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "media_hosts/hosted_media.h"
#include "model/media_attachment.h"

namespace tolvara {

class TolvaraHttp;

class MediaHost {
 public:
  virtual ~MediaHost() = default;

  // Registry id of the host kind ("litterbox", "catbox", "s3", "webdav", "manual").
  [[nodiscard]] virtual std::string id() const = 0;
  // Display name used inside messages.
  [[nodiscard]] virtual std::string name() const = 0;
  // Largest file accepted; none means no limit.
  [[nodiscard]] virtual std::optional<std::int64_t> maxBytes() const = 0;
  [[nodiscard]] virtual std::string verifiedMessage() const = 0;

  // Raises MediaHostException on every expected failure; lets OperationCancelledException
  // through. `via` is the run's client (carrying its cancellation), else the host's own.
  [[nodiscard]] virtual HostedMedia upload(const MediaAttachment& file, const std::string& bytes,
                                           std::optional<std::chrono::seconds> ttl = std::nullopt,
                                           const TolvaraHttp* via = nullptr) = 0;
  // The same with the content read from `path` as it is sent, so that a large video never sits
  // in memory whole; every attempt reads the file afresh. No default: a host that forgot to
  // stream would read whole videos into memory.
  [[nodiscard]] virtual HostedMedia uploadFile(
      const MediaAttachment& file, const std::filesystem::path& path,
      std::optional<std::chrono::seconds> ttl = std::nullopt, const TolvaraHttp* via = nullptr) = 0;
  // Removes what `upload` stored; quiet when there is nothing to delete.
  virtual void delete_(const HostedMedia& media) = 0;
  // Returns when the host works; raises MediaHostException otherwise.
  virtual void verify() = 0;
};

}  // namespace tolvara
