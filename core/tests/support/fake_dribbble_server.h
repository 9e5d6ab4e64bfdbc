// Dribbble for tests on 127.0.0.1, the web host and the API host on one server: the OAuth 2
// sign-in (client secret, registered Callback URL), the user, and shot creation as Dribbble
// checks it: a player or team account, a PNG or GIF of exactly 800 x 600 or 400 x 300 pixels up
// to 8 MB, at most 12 tags, answered 202 with the shot's address in Location.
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
#include "support/multipart_parts.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeDribbbleState {
  std::string clientId = "dr-client-2f9a";
  std::string clientSecret = "dr-secret-c0ffee-77";
  std::string callback = "http://127.0.0.1:52771/callback";
  Json user = Json{{"id", 4815162},
                   {"name", "Ada Lines"},
                   {"login", "adalines"},
                   {"html_url", "https://dribbble.test/adalines"},
                   {"avatar_url", "https://cdn.dribbble.test/ada.png"},
                   {"can_upload_shot", true}};
  bool deny = false;
  std::optional<std::pair<int, Json>> shotFailure{};
  std::string locationPath = "/v2/shots/";  // the shot id and "-quiet-harbour" follow
  bool loseShotAnswer = false;              // the shot is made; its answer never comes
  std::chrono::milliseconds holdBack{1500};
  std::set<std::string> tokens{};
  std::map<std::string, std::string> codes{};  // code -> redirect
  std::vector<Json> tokenRequests{};
  std::vector<std::vector<MultipartPart>> shots{};  // every accepted shot, parts in order
  int shotRequests = 0;
  int next = 1;
};

class FakeDribbble {
 public:
  FakeDribbble();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeDribbble();

  std::string url() const { return server_.url(""); }
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(state_->mutex);
    return f(state_->data);
  }
  std::string grant();

 private:
  struct Shared {
    std::mutex mutex;
    FakeDribbbleState data;
  };
  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  LocalHttpServer server_;
};

}  // namespace tolvara::testing
