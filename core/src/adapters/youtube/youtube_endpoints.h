// The addresses of Google's sign-in and the YouTube Data API, and the one mapping of a failed
// YouTube answer to the error the user reads.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "http/tolvara_response.h"
#include "model/publish_result.h"
#include "util/timestamp.h"

namespace tolvara {

// Google's and YouTube's hosts; tests point them at a local server.
struct YouTubeHosts {
  std::string accounts = "https://accounts.google.com";
  std::string oauth2 = "https://oauth2.googleapis.com";
  std::string api = "https://www.googleapis.com";
  std::string web = "https://www.youtube.com";
  std::string shortLinks = "https://youtu.be";
};

// The scope addresses are names, not places: they stay Google's wherever the hosts point.
inline constexpr const char* kYouTubeScopeRoot = "https://www.googleapis.com/auth";
inline constexpr const char* kGoogleClientIdSuffix = ".apps.googleusercontent.com";
inline constexpr const char* kYouTubeVerifyPage = "https://www.youtube.com/verify";
inline constexpr const char* kYouTubeCreateChannelPage = "https://www.youtube.com/create_channel";

class YouTubeEndpoints {
 public:
  explicit YouTubeEndpoints(YouTubeHosts hosts) : hosts_(std::move(hosts)) {}

  [[nodiscard]] std::string authorize() const;
  [[nodiscard]] std::string token() const;
  [[nodiscard]] std::string revoke() const;
  [[nodiscard]] std::string channelsMine() const;
  [[nodiscard]] std::string uploadSession(bool notify) const;
  [[nodiscard]] std::string thumbnailSet(const std::string& videoId) const;
  [[nodiscard]] std::string video(const std::string& id) const;
  [[nodiscard]] const YouTubeHosts& hosts() const { return hosts_; }

 private:
  YouTubeHosts hosts_;
};

// {"Authorization": "Bearer <token>"} as one header entry.
[[nodiscard]] std::pair<std::string, std::string> youtubeBearer(const std::string& accessToken);

// (reason, message) of a Google error body; both empty when the body says nothing.
[[nodiscard]] std::pair<std::string, std::string> googleErrorReason(
    const TolvaraResponse& response);
[[nodiscard]] PublishError mapYouTubeError(const TolvaraResponse& response,
                                           const std::string& action, Timestamp now);
// How long until the next midnight in US Pacific time.
[[nodiscard]] std::chrono::microseconds untilPacificMidnight(Timestamp now);
// The HTTP client's transport failures and aborted requests; never an answered failure.
[[nodiscard]] bool isYouTubeNetworkException(const std::exception& failure);
// An adapter, answer or transport failure in YouTube's words; nothing for any other.
[[nodiscard]] std::optional<PublishError> youtubeNetworkError(const std::exception& failure,
                                                              Timestamp now);

}  // namespace tolvara
