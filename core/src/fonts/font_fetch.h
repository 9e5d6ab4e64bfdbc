// The font service's own download routine: GET with the user agent "TOLVARA fonts", time limits
// for the answer's head, between chunks and for the whole download, a byte cap, cancellation and
// progress, and every failure turned into one sentence. Only https addresses are fetched, redirects
// included.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvara {

// A failure the user sees: one complete sentence.
class FontDownloadException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user cancelled; screens end quietly.
class FontInstallCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "font install cancelled"; }
};

// Set by the user, read between chunks and before each file.
struct FontInstallCancel {
  std::atomic<bool> cancelled{false};
};

inline constexpr const char* kFontServiceUnreachable =
    "TOLVARA could not reach the font service. Check your connection and try again.";
inline constexpr const char* kFontFileGone = "The font service no longer has this file.";
inline constexpr const char* kFontTooLarge =
    "This font is larger than TOLVARA accepts, so it was not downloaded.";
inline constexpr const char* kFontTooSlow =
    "The font service took too long to send this font, so it was not downloaded.";

struct FontHttpClient {
  std::chrono::milliseconds headTimeout{std::chrono::seconds(30)};
  std::chrono::milliseconds chunkTimeout{std::chrono::seconds(60)};
  // For one download whole, redirects included: a server that sends a byte now and then
  // keeps within the chunk limit for ever. 30 MiB, the largest file, takes ten minutes at 52 KB/s.
  std::chrono::milliseconds downloadTimeout{std::chrono::minutes(10)};
  // For one install whole, every file and the licence: without it a family of many files could
  // spend ten minutes on each. 60 MiB, the most an install takes, at 100 KB/s.
  std::chrono::milliseconds installTimeout{std::chrono::minutes(10)};
  std::chrono::milliseconds sizeTimeout{std::chrono::seconds(15)};
  // Plain http to 127.0.0.0/8, localhost or [::1]; for the fake service of the tests only.
  bool allowLoopbackHttp = false;
  // The diagnostic lines ("Font request answered 500: …"); never shown to the user.
  std::function<void(const std::string&)> debugLog;

  void log(const std::string& line) const {
    if (debugLog) debugLog(line);
  }
  // https, or plain http to a loopback address when allowed.
  [[nodiscard]] bool allows(std::string_view uri) const;
};

// The body of a 200 answer. Throws FontDownloadException (404, other statuses, no connection,
// time-outs, more than `cap` bytes; kFontTooSlow for a download not done within
// `downloadTimeout` or by `until`) or FontInstallCancelled; `onBytes` hears the running total
// after each chunk that stayed within the cap.
std::string fetchFontBytes(const FontHttpClient& client, std::string_view uri, std::size_t cap,
                           const FontInstallCancel* cancel = nullptr,
                           const std::function<void(std::size_t)>& onBytes = {},
                           std::optional<std::chrono::steady_clock::time_point> until = {});

// The size the content network gives in the ETag of a HEAD ("W/\"<hex size>-…\""), or nothing.
std::optional<std::int64_t> fetchFontFileSize(const FontHttpClient& client, std::string_view uri);
// The size in an ETag value, or nothing when it has another shape.
std::optional<std::int64_t> sizeFromEtag(std::string_view etag);

}  // namespace tolvara
