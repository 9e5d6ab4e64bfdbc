// One video sent to YouTube through Google's resumable upload protocol: one session, the file
// streamed from disk, and after a break a probe for how much arrived and the rest sent. It never
// opens a second session, so a publish creates at most one video.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "adapters/adapter_context.h"
#include "adapters/youtube/youtube_endpoints.h"
#include "util/json.h"

namespace tolvara {

class YouTubeResumableUpload {
 public:
  static constexpr int kResumptions = 3;
  static constexpr std::chrono::seconds kResumeWait{2};

  // `sleeper` replaces the timer of the waits before a resumption (tests move a clock).
  YouTubeResumableUpload(AdapterContext& context, YouTubeEndpoints endpoints,
                         std::string accessToken,
                         std::function<void(std::chrono::microseconds)> sleeper = {});

  // The finished video resource. The file is read from disk as it is sent.
  [[nodiscard]] Json upload(const MediaFile& file, const Json& metadata,
                            const std::string& mimeType, bool notifySubscribers);

  // The next byte to send after a "Range: bytes=0-N" header: N + 1; 0 without one. A number
  // too large to hold gives the largest position, past the end of any file.
  [[nodiscard]] static std::int64_t parseUploadedOffset(const std::optional<std::string>& range);

 private:
  struct Probe;

  [[nodiscard]] std::string openSession(const Json& metadata, std::int64_t length,
                                        const std::string& mimeType, bool notify);
  [[nodiscard]] Probe probe(const std::string& session, std::int64_t total);
  [[nodiscard]] Json sendBytes(const std::string& session, const MediaFile& file,
                               const std::string& mimeType);
  [[nodiscard]] PublishError sessionError(const TolvaraResponse& answer) const;
  [[nodiscard]] HttpHeaders auth() const;

  AdapterContext& context_;
  YouTubeEndpoints endpoints_;
  std::string accessToken_;
  std::function<void(std::chrono::microseconds)> sleeper_;
};

}  // namespace tolvara
