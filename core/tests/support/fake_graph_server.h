// Meta's Graph APIs on 127.0.0.1, as far as the Facebook Page, Threads and Instagram adapters use
// them. Like the real services it checks the token on every call (and, for Facebook, the
// appsecret_proof that must come with it), answers failures with Graph error bodies (code,
// subcode, type), moves containers from IN_PROGRESS to FINISHED over status polls, refuses
// carousels with too many items, publishes a container only once, and takes story videos at an
// upload address of its own. Tests can queue answers for a path, hold one back so that it is
// lost, or answer for a gateway that gave up while the service went on.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct GraphRequest {
  std::string method;
  std::string path;                             // without the query
  std::map<std::string, std::string> params{};  // query, form and multipart text fields together
  std::map<std::string, std::string> headers{};
  std::optional<std::string> fileName{};
  std::string fileBytes{};  // the "source" part, or a raw body
};

struct GraphAnswer {
  int status = 200;
  Json body;
  std::map<std::string, std::string> headers{};
  std::optional<std::string> page{};  // an HTML body in place of `body` (a gateway's own page)
};

// What a proxy in front of the service answers when it gave up waiting: its own HTML page.
inline GraphAnswer gatewayPage(int status) {
  return GraphAnswer{
      .status = status,
      .body = Json(),
      .page = "<html><body><h1>" + std::to_string(status) + " Bad Gateway</h1></body></html>"};
}

class FakeGraphServer {
 public:
  FakeGraphServer();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeGraphServer();

  std::string base() const { return server_.url(""); }
  // The same server named "localhost": a host of another site than the one named 127.0.0.1.
  std::string baseAtLocalhost() const {
    return "http://localhost:" + std::to_string(server_.port());
  }

  // Facebook.
  std::string appId = "1234567";
  std::string appSecret = "fb-app-secret";
  std::string userToken = "EAAuser-token";      // what the Explorer gives
  std::string longUserToken = "EAAlong-token";  // after the exchange
  std::string pageToken = "page-token-1";
  Json pages = Json::array();
  std::set<std::string> grantedPermissions{"pages_show_list", "pages_read_engagement",
                                           "pages_manage_posts"};
  // What the token debugger says of the Page token (its "data").
  Json pageTokenDebug = Json{{"app_id", "1234567"},
                             {"application", "Poster"},
                             {"type", "PAGE"},
                             {"is_valid", true},
                             {"expires_at", 0}};
  // A token the Explorer made for another app, which the exchange refuses for this one.
  std::string otherAppToken = "EAAother-token";
  std::string otherAppId = "7654321";
  std::optional<std::string> otherAppName = "Other app";

  // Threads and Instagram: the one token each accepts and the profile it belongs to.
  std::string threadsToken = "TH-token";
  Json threadsProfile = Json{{"id", "th-user-1"}, {"username", "alice"}};
  Json threadsDebug =
      Json{{"is_valid", true}, {"scopes", {"threads_basic", "threads_content_publish"}}};
  std::string instagramToken = "IG-token";
  Json instagramProfile =
      Json{{"user_id", "ig-user-1"}, {"username", "alice"}, {"account_type", "BUSINESS"}};
  // Status polls a new container answers IN_PROGRESS before FINISHED.
  int containerPolls = 1;
  int carouselLimit = 20;

  // The next answers to requests whose path ends with `suffix` (and method, when given).
  void answerNext(const std::string& suffix, GraphAnswer answer, const std::string& method = "");
  // The next request whose path ends with `suffix`, once `skip` such requests went through, is
  // processed but its answer never arrives.
  void loseNext(const std::string& suffix, int skip = 0);
  // The same, but the client is given `answer` instead of the service's own (a gateway that
  // timed out while the service worked).
  void answerAfterNext(const std::string& suffix, GraphAnswer answer, int skip = 0);

  std::vector<GraphRequest> requests() const;
  std::vector<GraphRequest> requestsTo(const std::string& suffix) const;
  // Containers published and their post ids.
  std::vector<std::string> published() const;

 private:
  GraphAnswer handle(const GraphRequest& request);
  GraphAnswer facebook(const GraphRequest& request, const std::string& path);
  GraphAnswer facebookDebugToken(const GraphRequest& request);
  GraphAnswer threads(const GraphRequest& request, const std::string& path);
  GraphAnswer instagram(const GraphRequest& request, const std::string& path);
  GraphAnswer container(const std::string& id, const std::string& network);
  GraphAnswer videoUpload(const GraphRequest& request);

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::vector<GraphRequest> requests_;
  std::vector<std::tuple<std::string, std::string, GraphAnswer>> queued_;
  // Requests to meet on the way back: the path suffix, the matching requests to let through
  // first, and the answer given instead (none: the answer is lost).
  struct Interception {
    std::string suffix;
    int skip = 0;
    std::optional<GraphAnswer> instead{};
  };
  std::vector<Interception> intercepted_;
  struct Container {
    std::string network;
    int polls = 0;
    bool published = false;
    std::string postId{};
  };
  std::map<std::string, Container> containers_;
  std::vector<std::string> published_;
  int nextId_ = 100;
};

}  // namespace tolvara::testing
