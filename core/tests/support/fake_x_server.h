// An X API server for tests on 127.0.0.1. It checks what X checks: OAuth 1.0a signatures
// recomputed from the request, bearer tokens, the media upload protocol (simple, and
// INIT/APPEND/FINALIZE/STATUS with processing polls), alt text, posts with replies, Articles,
// and the OAuth 2.0 sign-in with PKCE; it answers with X's error bodies. Uploads are read as
// they arrive, so a file of gigabytes never sits in its memory.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeXMedia {
  std::string id;
  std::string category;
  std::string mimeType;
  std::int64_t declaredBytes = 0;  // chunked uploads: total_bytes of INIT
  std::int64_t receivedBytes = 0;
  std::vector<std::int64_t> segments;  // segment_index values in arrival order
  std::string bytes;                   // kept for small files only
  std::string fileName;
  bool finalized = false;
  int pollsLeft = 0;  // STATUS answers "in_progress" this many times
  bool fails = false;
  std::optional<std::string> altText;
};

struct FakeXPost {
  std::string id{};
  std::string text{};
  std::vector<std::string> mediaIds{};
  std::optional<std::string> replyTo{};
  std::optional<std::string> replySettings{};
};

struct FakeXAnswer {
  int status = 500;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

struct FakeXConfig;
struct FakeXConfig {
  std::string consumerKey = "ck";
  std::string consumerSecret = "cs";
  std::string token = "42-tok";
  std::string tokenSecret = "ts";
  std::string accessLevel = "read-write";
  std::string clientId = "client-1";
  std::optional<std::string> clientSecret{};  // a confidential client
  Json user = Json{{"id", "42"},
                   {"username", "alice"},
                   {"name", "Alice"},
                   {"profile_image_url", "https://pbs.test/a.png"}};
  int processingPolls = 0;  // for videos and GIFs
  int checkAfterSecs = 1;
  Clock clock = systemClock;
  // A create whose answer is held back past the client's time-out (the post is made).
  std::set<int> slowCreates{};  // 1-based numbers of the creates
  std::chrono::milliseconds holdBack{2500};
  // Creates answered with a failure instead (nothing is made), by 1-based number.
  std::map<int, FakeXAnswer> failCreates{};
};

class FakeXServer {
 public:
  FakeXServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeXServer();

  std::string base() const;
  void configure(const std::function<void(FakeXConfig&)>& change);
  void grantBearer(const std::string& token);
  // The next requests to `method path` get these answers instead, in order.
  void queueAnswer(const std::string& method, const std::string& path, FakeXAnswer answer);

  std::vector<FakeXPost> posts() const;
  std::vector<FakeXMedia> media() const;
  std::vector<std::string> log() const;  // "METHOD path" of every authorised request
  std::vector<Json> articleDrafts() const;
  std::vector<std::string> revoked() const;
  int creates() const;
  int signatureFailures() const;
  std::optional<std::string> lastRefreshToken() const;

 private:
  void routes();
  // Nothing when the request is authorised, else the 401 answer given.
  bool authorised(const httplib::Request& req, httplib::Response& res);
  bool answerQueued(const std::string& method, const std::string& path, httplib::Response& res);
  void sendJson(httplib::Response& res, int status, const Json& body);
  void receiveUpload(const httplib::Request& req, const httplib::ContentReader& reader,
                     std::map<std::string, std::string>& fields, FakeXMedia& into);

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  FakeXConfig config_;
  std::set<std::string> bearers_;
  std::map<std::string, std::deque<FakeXAnswer>> queued_;
  std::map<std::string, FakeXMedia> media_;
  std::vector<std::string> mediaOrder_;
  std::vector<FakeXPost> posts_;
  std::vector<std::string> log_;
  std::vector<Json> drafts_;
  std::vector<std::string> revoked_;
  std::map<std::string, std::string> codes_;  // code -> code_challenge
  std::string refreshToken_;
  int nextId_ = 1000;
  int creates_ = 0;
  int signatureFailures_ = 0;
};

}  // namespace tolvara::testing
