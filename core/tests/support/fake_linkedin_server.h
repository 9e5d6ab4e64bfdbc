// A LinkedIn server for tests on 127.0.0.1. It checks what LinkedIn checks: the bearer token
// and the versioned headers ("LinkedIn-Version", "X-Restli-Protocol-Version") on every REST
// call, the image and video upload protocols (initialize, PUT of each part to a pre-signed
// address that answers an ETag, finalize with the ETags in order, processing status), the post
// body, and the OAuth 2.0 sign-in with its client secret; it answers with LinkedIn's error
// bodies. Uploads are counted as they arrive and never kept whole.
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
#include "util/json.h"

namespace tolvara::testing {

struct FakeLinkedInAnswer {
  int status = 500;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

struct FakeLinkedInUpload {
  std::string urn{};
  std::string kind{};  // "image" or "video"
  std::int64_t declaredBytes = 0;
  std::int64_t receivedBytes = 0;
  std::string contentType{};
  std::string start{};  // the first bytes received, to check what was sent
  std::vector<std::string> etags{};
  std::vector<std::int64_t> partBytes{};  // bytes of each PUT, in arrival order
  bool uploaded = false;
  int pollsLeft = 0;
  bool fails = false;
};

struct FakeLinkedInConfig {
  std::string clientId = "77abcdefghij12";
  std::string clientSecret = "client-secret-1";
  std::string redirect = "http://127.0.0.1:52771/callback";
  std::set<std::string> activeVersions{"202609", "202510"};
  std::string member = "AbC123";
  Json profile = Json{{"sub", "AbC123"},
                      {"name", "Rin Okafor"},
                      {"given_name", "Rin"},
                      {"family_name", "Okafor"},
                      {"picture", "https://media.test/rin.jpg"}};
  bool refreshTokens = false;  // LinkedIn gives refresh tokens to partner apps only
  std::int64_t videoPartBytes = 4'194'304;
  int processingPolls = 0;  // status checks that say PROCESSING before AVAILABLE
  bool processingFails = false;
  std::optional<int> statusFailure{};  // every status check answers this
  // Creates whose answer is held back past the client's time-out (the post is made).
  std::set<int> slowCreates{};
  std::chrono::milliseconds holdBack{2500};
  // Creates answered with a failure instead (nothing is made), by 1-based number.
  std::map<int, FakeLinkedInAnswer> failCreates{};
  Json introspection = Json::object();  // merged into the introspection answer
};

class FakeLinkedInServer {
 public:
  FakeLinkedInServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeLinkedInServer();

  std::string base() const;
  void configure(const std::function<void(FakeLinkedInConfig&)>& change);
  void grantToken(const std::string& token);
  // The next requests to `method path` get these answers instead, in order.
  void queueAnswer(const std::string& method, const std::string& path, FakeLinkedInAnswer answer);

  std::vector<Json> posts() const;
  std::vector<FakeLinkedInUpload> uploads() const;
  std::vector<std::string> log() const;  // "METHOD path" of every request that was let in
  std::vector<std::map<std::string, std::string>> tokenRequests() const;
  int creates() const;
  int statusChecks() const;

 private:
  void routes();
  bool restAllowed(const httplib::Request& req, httplib::Response& res);
  bool answerQueued(const std::string& method, const std::string& path, httplib::Response& res);
  void issueTokens(httplib::Response& res);

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  FakeLinkedInConfig config_;
  std::set<std::string> tokens_;
  std::map<std::string, std::deque<FakeLinkedInAnswer>> queued_;
  std::map<std::string, FakeLinkedInUpload> uploads_;  // by URN
  std::vector<std::string> uploadOrder_;
  std::vector<Json> posts_;
  std::vector<std::string> log_;
  std::vector<std::map<std::string, std::string>> tokenRequests_;
  std::set<std::string> codes_;
  std::set<std::string> refreshTokens_;
  int nextId_ = 7000;
  int creates_ = 0;
  int statusChecks_ = 0;
};

}  // namespace tolvara::testing
