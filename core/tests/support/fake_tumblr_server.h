// A Tumblr API server for tests on 127.0.0.1. It checks what Tumblr checks: bearer tokens that
// end after 42 minutes, OAuth 1.0a signatures recomputed from the request, the OAuth 2.0 sign-in
// with refresh tokens that rotate at every renewal, posts in the block format (block types, text
// length in code points, ranges, media identifiers that name a part of the multipart body,
// states and queue times), the queue and deletes; it answers with Tumblr's error bodies.
#pragma once

#include <chrono>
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

struct FakeTumblrPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

struct FakeTumblrPost {
  std::string blog;
  std::string id;
  Json post;  // the post object as sent
  std::vector<FakeTumblrPart> files;
  std::string contentType;  // of the request
  std::string authorization;
};

struct FakeTumblrAnswer {
  int status = 500;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

struct FakeTumblrConfig {
  std::string consumerKey = "tumblr-consumer-key";
  std::string consumerSecret = "tumblr-secret-key-0123456789";
  std::string token = "tumblr-oauth-token-0123456789";
  std::string tokenSecret = "tumblr-token-secret-0123456789";
  std::set<std::string> redirects{"http://localhost:52771/callback", "tolvara://callback/"};
  std::set<std::string> blogs{"t:uuid-main", "t:uuid-art", "mainblog", "artblog"};
  Json userInfo = Json::object();  // the "response" of /v2/user/info; see the constructor
  Clock clock = systemClock;
  // Creates answered late (after the post is made), by 1-based number, for lost answers.
  std::set<int> slowCreates{};
  std::chrono::milliseconds holdBack{1500};
  // Creates answered with a failure instead (nothing is made), by 1-based number.
  std::map<int, FakeTumblrAnswer> failCreates{};
  // Creates that make the post and answer with this "response" object instead, by number.
  std::map<int, Json> createdAnswers{};
};

class FakeTumblrServer {
 public:
  FakeTumblrServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeTumblrServer();

  std::string base() const { return server_.url(""); }
  void configure(const std::function<void(FakeTumblrConfig&)>& change);
  // A valid access token that ends at `expires`.
  void grantBearer(const std::string& token, std::chrono::system_clock::time_point expires);

  std::vector<FakeTumblrPost> posts() const;
  std::vector<std::string> deleted() const;
  int creates() const;  // create requests received, answered or not
  int signatureFailures() const;
  std::string refreshToken() const;
  std::vector<std::string> requests() const;  // "METHOD path" of every request

 private:
  void routes();
  bool authorised(const httplib::Request& req, httplib::Response& res);
  void create(const httplib::Request& req, httplib::Response& res, const std::string& blog);
  // Empty when the post is well-formed, else Tumblr's refusal text.
  std::optional<std::string> invalid(const Json& post,
                                     const std::vector<FakeTumblrPart>& files) const;

  mutable std::mutex mutex_;
  FakeTumblrConfig config_;
  std::map<std::string, std::chrono::system_clock::time_point> bearers_;
  std::map<std::string, std::string> codes_;  // code -> redirect_uri
  std::string refreshToken_;
  std::vector<FakeTumblrPost> posts_;
  std::set<std::string> queued_;
  std::vector<std::string> deleted_;
  std::vector<std::string> requests_;
  std::set<std::string> seenSignatures_;
  int creates_ = 0;
  int signatureFailures_ = 0;
  long long nextId_ = 7000000000001;
  int nextToken_ = 1;
  // Last, so that it stops (and its handlers end) before the state they write to goes.
  LocalHttpServer server_;
};

// Tumblr's error body: {"meta": {...}, "response": [], "errors": [{title, code, detail}]}.
[[nodiscard]] Json tumblrErrorBody(int status, const std::string& msg, int code,
                                   const std::string& detail);

}  // namespace tolvara::testing
