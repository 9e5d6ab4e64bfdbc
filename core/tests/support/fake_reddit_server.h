// Reddit for tests on 127.0.0.1: the website host (authorization page, token endpoint with
// Basic client authentication and PKCE, revocation), the OAuth API host (me, submit, gallery,
// comment, media upload leases) with its rate-limit headers and "json.errors" refusals, the
// S3-style media storage that answers in XML, and the status WebSocket that announces a media
// post. Like Reddit it refuses requests without a user agent and a lower-case "bearer" token.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "support/local_web_socket_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeRedditStorageUpload {
  std::string key;
  std::string fileName;
  std::string contentType;
  std::size_t size = 0;
  std::string fieldValue(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> fields{};
};

struct FakeRedditState {
  std::string clientId = "q-XvTmWd83kPzA";
  std::string redirect = "http://127.0.0.1:52771/callback";
  bool userDenies = false;
  Json user = Json{{"id", "1a2b3c"},
                   {"name", "ada_posts"},
                   {"icon_img", "https://styles.redditmedia.test/ada.png?width=256&amp;s=9f"}};
  std::set<std::string> subreddits{"selfhosted", "test", "u_ada_posts"};
  // A refusal inside an HTTP 200 answer to the next submit ("json": {"errors": ...}).
  std::optional<Json> submitRefusal{};
  std::optional<Json> commentRefusal{};
  int submitStatus = 200;  // another status answers the submit with `submitBody`
  Json submitBody = Json::object();
  std::map<std::string, std::string> submitHeaders{};
  bool slowSubmit = false;  // the post is made; its answer comes too late
  std::chrono::milliseconds holdBack{1500};
  bool mediaSocketInSubmit = true;   // the submit answer of a media post names a status socket
  std::optional<Json> submitData{};  // the post is made and its answer's "data" is this instead
  bool slowComment = false;          // a comment waits `holdBack` before it is made and answered
  int commentRequests = 0;
  // Storage behaviour.
  std::int64_t maxImageBytes = 20'971'520;
  int storageStatus = 0;  // non-zero: answer every upload with this status and `storageBody`
  std::string storageBody{};
  bool revokeFails = false;
  // The bytes a refresh grant answers with a new refresh token (Reddit keeps the old one).
  bool rotateRefreshToken = false;
  int accessLifetimeSeconds = 3600;

  std::map<std::string, std::string> tokens{};         // access token -> user id
  std::map<std::string, std::string> refreshTokens{};  // refresh token -> user id
  struct Grant {
    std::string redirect;
    std::string challenge;
  };
  std::map<std::string, Grant> codes{};
  std::vector<Json> submissions{};  // every submit (form as object) and gallery body, in order
  int submitRequests = 0;
  std::vector<Json> comments{};
  std::vector<Json> leases{};  // filepath and mimetype of every lease
  std::vector<FakeRedditStorageUpload> uploads{};
  std::map<std::string, std::string> assets{};  // asset id -> storage key once uploaded
  std::vector<Json> tokenRequests{};
  std::vector<Json> revocations{};
  std::vector<std::string> userAgents{};  // of every request to every host
  std::vector<std::string> authorizePaths{};
  int next = 1;
};

class FakeReddit {
 public:
  FakeReddit();

  std::string web() const { return web_.url(""); }
  std::string api() const { return api_.url(""); }
  std::string storage() const { return storage_.url(""); }
  LocalWebSocketServer& statusSocket() { return socket_; }

  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(state_->mutex);
    return f(state_->data);
  }
  // A token the API accepts for the state's user.
  std::string grant();

 private:
  struct Shared {
    std::mutex mutex;
    FakeRedditState data;
  };
  void webRoutes();
  void apiRoutes();
  void storageRoutes();

  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  LocalHttpServer web_;
  LocalHttpServer api_;
  LocalHttpServer storage_;
  LocalWebSocketServer socket_;
};

}  // namespace tolvara::testing
