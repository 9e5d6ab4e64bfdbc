// What the media-host tests share: a client without back-off pauses, a log recorder, a
// recorded retry pause and attachments built in one line.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/tolvara_http.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_options.h"
#include "model/media_attachment.h"
#include "util/logger.h"

namespace tolvara::testing {

// A client whose own retry pauses return at once, so tests see each answer quickly.
inline TolvaraHttp quickHttp() {
  HttpSettings settings{.logger = Logger("http")};
  settings.timeout = std::chrono::seconds(20);
  settings.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  return TolvaraHttp(settings);
}

// Options for a host whose log nobody reads.
inline MediaHostOptions quiet() {
  return MediaHostOptions{.log = Logger("media")};
}

struct LogEntry {
  LogLevel level;
  std::string name;
  std::string message;
};

class LogRecorder {
 public:
  Logger logger(const std::string& name) {
    return Logger(name, [this](LogLevel level, std::string_view loggerName,
                               std::string_view message, const std::exception*) {
      std::lock_guard lock(mutex_);
      entries_.push_back({level, std::string(loggerName), std::string(message)});
    });
  }
  std::vector<LogEntry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& entry : entries()) {
      if (entry.level == LogLevel::warn) out.push_back(entry.message);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

// Records the pauses a host asks for instead of waiting.
struct RecordedPauses {
  std::vector<std::chrono::milliseconds> waits;
  MediaHostDelay delay() {
    return [this](std::chrono::milliseconds wait, const CancellationSignal*) {
      waits.push_back(wait);
    };
  }
};

// A host whose uploads the test scripts: each upload runs the next step (or succeeds).
class StubHost : public MediaHost {
 public:
  using Step = std::function<HostedMedia(const MediaAttachment&)>;

  StubHost(std::string id, std::string name, std::optional<std::int64_t> maxBytes)
      : id_(std::move(id)), name_(std::move(name)), maxBytes_(maxBytes) {}

  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  std::optional<std::int64_t> maxBytes() const override { return maxBytes_; }
  std::string verifiedMessage() const override { return name_ + " works."; }

  HostedMedia upload(const MediaAttachment& file, const std::string&,
                     std::optional<std::chrono::seconds> ttl, const TolvaraHttp* via) override {
    ttls.push_back(ttl);
    vias.push_back(via);
    if (!steps.empty()) {
      Step step = steps.front();
      steps.erase(steps.begin());
      return step(file);
    }
    return HostedMedia{
        .hostId = id_, .url = "https://" + id_ + ".example/" + file.id, .handle = file.id};
  }
  // Records the file it was handed and reads nothing from it.
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl, const TolvaraHttp* via) override {
    paths.push_back(path);
    return upload(file, std::string(), ttl, via);
  }
  void delete_(const HostedMedia& media) override { deleted.push_back(media); }
  void verify() override {
    ++verified;
    if (verifyFailure) throw *verifyFailure;
  }

  std::vector<Step> steps;
  std::vector<std::optional<std::chrono::seconds>> ttls;
  std::vector<const TolvaraHttp*> vias;
  std::vector<std::filesystem::path> paths;
  std::vector<HostedMedia> deleted;
  int verified = 0;
  std::optional<MediaHostException> verifyFailure;

 private:
  std::string id_;
  std::string name_;
  std::optional<std::int64_t> maxBytes_;
};

inline MediaAttachment attachment(const std::string& mimeType,
                                  std::optional<std::string> fileName = std::nullopt,
                                  const std::string& path = "media/a1.bin") {
  return MediaAttachment{.id = "a1",
                         .path = path,
                         .mimeType = mimeType,
                         .sizeBytes = 0,
                         .fileName = std::move(fileName)};
}

// File content with every byte value in it (NUL and bytes that are not UTF-8 included), so that
// a host that mangles or cuts binary data is caught.
inline std::string binaryContent(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 256);
  return bytes;
}

// The message of the MediaHostException the action throws, or "(no failure)".
inline std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const MediaHostException& failure) {
    return failure.message();
  }
  return "(no failure)";
}

}  // namespace tolvara::testing
