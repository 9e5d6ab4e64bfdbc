// A Mastodon-compatible server for tests on 127.0.0.1: instance documents, nodeinfo, OAuth
// (app registration, authorize with PKCE, token, revoke), the signed-in account, media with
// processing, statuses with Idempotency-Key, scheduled statuses, rate limits and the error
// bodies Mastodon sends. It checks what a real server checks and records every request.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/local_server.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeUploadPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::size_t size = 0;
};

// One request as the server received it.
struct FakeRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::map<std::string, std::string> headers;  // names lower case
  std::string body;
  std::vector<std::pair<std::string, std::string>> form;  // url-encoded or multipart text fields
  std::vector<FakeUploadPart> files;

  std::optional<std::string> header(const std::string& lowerName) const;
  // The first value of a form field.
  std::optional<std::string> field(const std::string& name) const;
  std::vector<std::string> fields(const std::string& name) const;
};

struct FakeMedia {
  std::string id;
  std::string fileName;
  std::string contentType;
  std::string description;
  std::size_t size = 0;
  bool withThumbnail = false;
  int pollsLeft = 0;  // answers of 206 before the file is ready
  bool attached = false;
  std::string bytes{};  // the file as it arrived
};

struct FakeStatus {
  std::string id;
  std::vector<std::pair<std::string, std::string>> form;
  std::optional<std::string> idempotencyKey;
  bool scheduled = false;
  std::optional<std::string> scheduledAt;
  std::string field(const std::string& name) const;
};

// An answer given instead of the normal one.
struct FakeAnswer {
  int status = 500;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

// What the server is and how it behaves; change it through FakeMastodonServer::configure.
struct FakeMastodonConfig {
  std::string domain = "mastodon.test";
  std::string software = "mastodon";
  std::string version = "4.3.2";
  std::optional<int> apiVersion = 2;
  bool v2Instance = true;             // false: "/api/v2/instance" answers 404
  bool v1Instance = true;             // false: "/api/v1/instance" answers 404
  bool htmlInstead = false;           // both instance documents answer an HTML page
  std::optional<Json> instanceExtra;  // merged into the "configuration" of the v2 document
  bool nodeinfo = true;
  std::optional<std::string> nodeinfoSoftware;  // default: `software`
  bool oauthMetadata = true;
  std::vector<std::string> scopesSupported{"read",        "write",   "write:statuses",
                                           "write:media", "profile", "read:accounts"};
  bool offersS256 = true;
  std::optional<FakeAnswer> appRegistration;  // replaces the answer to "/api/v1/apps"
  std::string username = "alice";
  std::string displayName = "Alice";
  std::string accountId = "109";
  std::optional<int> tokenExpiresIn;  // seconds; none: the token never ends
  bool refreshTokens = true;
  bool mediaV2 = true;                 // false: "/api/v2/media" answers 404
  std::optional<int> processingPolls;  // set: uploads answer 202 and this many polls 206
  bool refuseThumbnails = false;       // an upload with a thumbnail answers 422
  bool processingFails = false;        // the first poll answers 422
  int statusesBeforeTrouble = 0;  // creates that pass before statusAnswers and loseStatusAnswers
  std::deque<FakeAnswer> statusAnswers;  // the next status creates answer these, creating nothing
  // The next N answers to status creates (a repeated key included) are held until the client
  // gave up; the status is made all the same.
  int loseStatusAnswers = 0;
  bool ignoreScheduledAt = false;
  bool honourIdempotency = true;  // false: a repeated key is treated as new (the hour has passed)
  std::optional<std::string> authorizationEndpoint;  // replaces the one in the OAuth metadata
  std::deque<FakeAnswer> uploadAnswers;  // the next uploads answer these, storing nothing
  // The instance document's video limit; a larger video upload is refused as the real server
  // refuses it.
  std::int64_t videoSizeLimit = 103809024;
  bool stallUploads = false;  // uploads to "/api/v2/media" are never read: the client stalls
  int scheduledAtLeastSeconds = 300;
  Clock clock = systemClock;  // for scheduled times
  // Pixelfed's dialect: its v1 instance document carries "configuration" (merged in here), a
  // status without a picture is refused, and a token without the read scope may not read the
  // profile.
  std::optional<Json> instanceV1Extra;
  bool imagesRequired = false;
  std::set<std::string> writeOnlyTokens;
};

class FakeMastodonServer {
 public:
  FakeMastodonServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeMastodonServer();
  FakeMastodonServer(const FakeMastodonServer&) = delete;
  FakeMastodonServer& operator=(const FakeMastodonServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  std::string host() const;  // "127.0.0.1:<port>" as typed into a form
  template <typename Change>
  void configure(Change&& change) {
    std::lock_guard lock(mutex_);
    change(config_);
  }

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requestsTo(const std::string& method, const std::string& path) const;
  std::vector<FakeStatus> statuses() const;  // published and scheduled, in creation order
  std::vector<FakeMedia> media() const;
  std::vector<std::string> revokedTokens() const;
  std::set<std::string> liveTokens() const;
  // Adds a token the server accepts (an account connected earlier).
  void grantToken(const std::string& token, const std::string& refreshToken = "");
  // Registers an app the server knows (an app registered earlier).
  void addApp(const std::string& clientId, const std::string& clientSecret,
              const std::string& redirectUri);

 private:
  struct App {
    std::string secret;
    std::string redirectUri;
    std::string scopes;
  };
  struct Grant {
    std::string clientId;
    std::string redirectUri;
    std::string scope;
    std::optional<std::string> challenge;
  };

  void routes();
  FakeRequest record(const httplib::Request& request);
  bool authorised(const FakeRequest& request, httplib::Response& response) const;
  void answerStatus(const FakeRequest& request, httplib::Response& response);
  void answerUpload(const FakeRequest& request, const httplib::Request& raw,
                    httplib::Response& response);
  void answerToken(const FakeRequest& request, httplib::Response& response);
  void answerAuthorize(const FakeRequest& request, httplib::Response& response);
  Json instanceV2() const;
  Json instanceV1() const;
  Json statusJson(const FakeStatus& status) const;
  std::string issueToken(const std::string& scope, Json& answer);

  mutable std::mutex mutex_;
  FakeMastodonConfig config_;
  std::vector<FakeRequest> requests_;
  std::vector<FakeStatus> statuses_;
  std::vector<FakeMedia> media_;
  std::map<std::string, App> apps_;
  std::map<std::string, Grant> codes_;
  std::set<std::string> tokens_;
  std::set<std::string> refreshTokens_;
  std::vector<std::string> revoked_;
  std::map<std::string, std::string> idempotency_;  // key -> status id
  // Deleted scheduled statuses: the idempotency cache still answers with them for their key.
  std::vector<FakeStatus> deleted_;
  int counter_ = 0;
  LocalHttpServer server_;  // last: stopped before the state its handlers use goes away
};

}  // namespace tolvara::testing
