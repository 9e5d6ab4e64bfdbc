// A local stand-in for Google's sign-in and the YouTube Data API: OAuth with PKCE, the channel
// read, the resumable upload protocol (sessions, 308 answers with Range, status probes, bytes
// kept in 256 KiB steps after a break), thumbnails and video deletion, with Google's error
// bodies. Upload bodies are counted and hashed as they arrive, never kept.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeGoogleAnswer {
  int status = 200;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

// Google's error body: {"error": {"code", "message", "errors": [{"reason"}], "status"}}.
[[nodiscard]] Json googleErrorBody(int status, const std::string& reason,
                                   const std::string& message);

struct FakeYouTubeSession {
  std::string id;
  Json metadata;
  std::string query;  // of the request that opened it
  std::int64_t declaredBytes = 0;
  std::string declaredType;
  std::int64_t received = 0;                    // bytes kept, in order
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a over the kept bytes
  std::vector<std::string> contentRanges;       // of every data PUT, "" when absent
  int probes = 0;
  std::optional<std::string> videoId;
  bool receiving = false;  // a transfer is being read
};

struct FakeYouTubeVideo {
  std::string id;
  Json metadata;
  std::int64_t bytes = 0;
  std::uint64_t hash = 0;
  std::optional<std::string> thumbnailType;
  std::int64_t thumbnailBytes = 0;
};

struct FakeYouTubeConfig {
  std::string clientId = "42-abc.apps.googleusercontent.com";
  std::optional<std::string> clientSecret{};
  // The scope the token answer names; nothing leaves "scope" out.
  std::optional<std::string> grantedScope =
      "https://www.googleapis.com/auth/youtube.upload "
      "https://www.googleapis.com/auth/youtube.readonly "
      "https://www.googleapis.com/auth/youtube.force-ssl";
  std::optional<std::int64_t> refreshTokenExpiresIn{};
  Json channel = Json{{"id", "UCabcdefghijklmnopqrstuv"},
                      {"snippet",
                       {{"title", "Kite Films"},
                        {"customUrl", "@kitefilms"},
                        {"thumbnails", {{"default", {{"url", "https://yt3.example/a.jpg"}}}}}}},
                      {"status", {{"longUploadsStatus", "allowed"}}}};
  bool forcePrivate = false;  // an unaudited project: every upload becomes private
  bool echoPublishAt = true;
  std::string uploadStatus = "uploaded";
};

class FakeYouTubeServer {
 public:
  FakeYouTubeServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeYouTubeServer();

  std::string base() const;
  void configure(const std::function<void(FakeYouTubeConfig&)>& change);
  void grantBearer(const std::string& token);
  // The next request to "METHOD path" gets this answer instead of the usual one.
  void queueAnswer(const std::string& method, const std::string& path, FakeGoogleAnswer answer);
  // The next status check of an upload session ("Content-Range: bytes */N") gets this answer
  // instead of the session's state; transfers are not affected.
  void queueCheckAnswer(FakeGoogleAnswer answer);
  // The next transfer that completes a video makes it, then is answered with `status` and a
  // gateway's HTML page instead of the video (a proxy that lost Google's answer).
  void answerNextFinishWith(int status);

  std::vector<FakeYouTubeSession> sessions() const;
  std::vector<FakeYouTubeVideo> videos() const;
  std::vector<std::string> deleted() const;
  std::vector<std::string> revoked() const;
  std::vector<std::string> log() const;  // "METHOD path" of every request, in order
  int tokenRequests() const;

  static std::uint64_t hashOf(const std::string& bytes,
                              std::uint64_t hash = 1469598103934665603ULL);

 private:
  void routes();
  bool authorised(const httplib::Request& req, httplib::Response& res);
  bool answerQueued(const std::string& method, const std::string& path, httplib::Response& res);
  void uploadPut(const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader& reader);
  Json resourceOf(const FakeYouTubeVideo& video) const;

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::condition_variable received_;
  FakeYouTubeConfig config_;
  std::set<std::string> bearers_;
  std::map<std::string, std::string> codes_;  // code -> PKCE challenge
  std::map<std::string, std::string> refreshTokens_;
  std::map<std::string, std::deque<FakeGoogleAnswer>> queued_;
  std::deque<int> finishAnswers_;
  std::deque<FakeGoogleAnswer> checkAnswers_;
  std::map<std::string, FakeYouTubeSession> sessions_;
  std::vector<std::string> sessionOrder_;
  std::vector<FakeYouTubeVideo> videos_;
  std::vector<std::string> deleted_;
  std::vector<std::string> revoked_;
  std::vector<std::string> log_;
  int next_ = 0;
  int tokenRequests_ = 0;
};

// A TCP relay in front of a local server that can break the next connections: cut a request
// after so many of its bytes, or let a request through whole and lose its answer.
class BreakingProxy {
 public:
  explicit BreakingProxy(int targetPort);
  ~BreakingProxy();
  BreakingProxy(const BreakingProxy&) = delete;
  BreakingProxy& operator=(const BreakingProxy&) = delete;

  std::string base() const;
  // Each plan serves one connection, in order; connections beyond the plans pass untouched.
  void cutNextAfter(std::int64_t requestBytes);
  void loseNextAnswer();
  void passNext();

 private:
  struct Plan {
    std::optional<std::int64_t> cutAfter{};
    bool loseAnswer = false;
  };
  void relay(int client, Plan plan);

  int targetPort_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::deque<Plan> plans_;
  std::vector<std::thread> relays_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tolvara::testing
