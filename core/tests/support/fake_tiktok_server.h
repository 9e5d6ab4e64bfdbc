// A local stand-in for TikTok's Content Posting API and OAuth endpoints: creator info, video
// init with TikTok's chunk rules, chunk PUTs that must arrive in order with exact ranges
// (bodies counted, never kept), photo init, scripted status answers, tokens and user info,
// with TikTok's {"data", "error"} answers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeTikTokAnswer {
  int status = 200;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

// TikTok's answer shape: {"data": data, "error": {"code", "message", "log_id"}}.
[[nodiscard]] Json tiktokBody(const Json& data, const std::string& code = "ok",
                              const std::string& message = "");

struct FakeTikTokUpload {
  std::string publishId;
  std::string endpoint;  // the init path
  Json initBody;
  std::int64_t received = 0;
  std::vector<std::string> ranges;  // Content-Range of every chunk, in order
  bool complete = false;
};

struct FakeTikTokConfig {
  Json creator = Json{{"creator_username", "creator1"}, {"privacy_level_options", {"SELF_ONLY"}},
                      {"comment_disabled", false},      {"duet_disabled", false},
                      {"stitch_disabled", false},       {"max_video_post_duration_sec", 600}};
  std::string accessToken = "act.token-1";
  std::string clientKey = "sbawx1y2z3a4b5c6";
  std::string clientSecret = "tiktok-client-secret";
  Json user = Json{{"open_id", "open-1"}, {"display_name", "Kite"}, {"avatar_url", "https://a"}};
};

class FakeTikTokServer {
 public:
  FakeTikTokServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeTikTokServer();

  std::string base() const;
  void configure(const std::function<void(FakeTikTokConfig&)>& change);
  // The next request to "METHOD path" gets this answer instead of the usual one.
  void queueAnswer(const std::string& method, const std::string& path, FakeTikTokAnswer answer);
  // The data of the next status fetches, in order; once used up, "PUBLISH_COMPLETE" with the
  // public post id "7".
  void queueStatus(Json data);
  // The next photo init makes its post, then is answered with `answer` (a gateway that lost
  // TikTok's answer, or TikTok failing after the fact).
  void answerNextPhotoInitAfterPosting(FakeTikTokAnswer answer);

  std::vector<FakeTikTokUpload> uploads() const;
  std::vector<Json> photoInits() const;
  std::vector<std::string> log() const;
  int statusFetches() const;
  int tokenRequests() const;
  std::vector<std::string> revoked() const;

 private:
  void routes();
  bool authorised(const httplib::Request& req, httplib::Response& res);
  bool answerQueued(const std::string& method, const std::string& path, httplib::Response& res);

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  FakeTikTokConfig config_;
  std::map<std::string, std::deque<FakeTikTokAnswer>> queued_;
  std::deque<Json> statuses_;
  std::deque<FakeTikTokAnswer> photoInitAnswers_;
  std::map<std::string, FakeTikTokUpload> uploads_;
  std::vector<std::string> order_;
  std::vector<Json> photoInits_;
  std::vector<std::string> log_;
  int next_ = 0;
  int statusFetches_ = 0;
  int tokenRequests_ = 0;
  std::map<std::string, std::string> codes_;  // code -> hex SHA-256 challenge
  std::string refreshToken_;
  std::vector<std::string> revoked_;
};

}  // namespace tolvara::testing
