// Telling the user that a newer TOLVARA exists (the application never updates itself): the
// release record "latest.json", its download, version comparison, the spacing of checks, and
// whether checks apply to this installation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

inline constexpr std::string_view kRunningVersion = "1.4.4";
inline constexpr std::string_view kReleaseRecordUrl = "https://tolvara.app/tolvara/latest.json";

// "latest.json" is not what a release record must be.
class ReleaseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The release file answered with another status than 200.
class ReleaseHttpError : public std::runtime_error {
 public:
  ReleaseHttpError(int status, std::string url);
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] const std::string& url() const { return url_; }

 private:
  int status_;
  std::string url_;
};

struct ReleaseDownload {
  std::string url;     // https
  std::string sha256;  // 64 lower-case hexadecimal digits
  [[nodiscard]] Json toJson() const;
  bool operator==(const ReleaseDownload&) const = default;
};

struct LatestRelease {
  std::string version;
  std::optional<Timestamp> published{};
  std::string notes{};
  bool critical = false;
  std::vector<std::pair<std::string, ReleaseDownload>> downloads{};  // in file order

  // Throws ReleaseFormatError.
  [[nodiscard]] static LatestRelease fromJson(const Json& json);
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] bool isNewerThan(std::string_view running = kRunningVersion) const;
  bool operator==(const LatestRelease&) const = default;
};

// -1, 0 or 1: numbers of the dotted parts, "+..." ignored, a missing part counting as 0.
[[nodiscard]] int compareVersions(std::string_view a, std::string_view b);

// A whole number of seconds from 0 to `maxInclusive`, uniformly drawn.
using RandomSeconds = std::function<std::int64_t(std::int64_t maxInclusive)>;

struct UpdateSchedule {
  // About a day after the last check (right away when overdue), plus 10 to 120 minutes.
  [[nodiscard]] static std::chrono::seconds nextDelay(std::optional<Timestamp> lastCheck,
                                                      Timestamp now, const RandomSeconds& random);
};

// Installed through Flatpak or Snap, which bring their own updates.
[[nodiscard]] bool installedByPackageManager();
[[nodiscard]] bool updateChecksAvailable();

// How long the download may take; tests shorten the waits.
struct ReleaseFetchLimits {
  std::chrono::milliseconds connect{15000};
  std::chrono::milliseconds head{30000};           // until the answer's head is in
  std::chrono::milliseconds betweenChunks{30000};  // the longest pause in the body
  std::size_t maxBytes = 262144;
  int maxRedirects = 3;
};

// Downloads and reads the release record. Redirects are followed only to https addresses.
// Throws ReleaseHttpError, ReleaseFormatError, TimeoutFailure or the connection's failure.
// Blocks: call it from a worker.
[[nodiscard]] LatestRelease fetchLatestRelease(std::string_view url = kReleaseRecordUrl,
                                               const ReleaseFetchLimits& limits = {});

}  // namespace tolvara
