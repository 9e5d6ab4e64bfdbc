// DeviantArt for tests on 127.0.0.1: the OAuth 2 endpoints (PKCE S256 checked, the redirect
// whitelisted, refresh tokens that rotate), whoami, the Sta.sh submit and publish calls with the
// minor-version header, and DeviantArt's JSON error answers with their error codes.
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

struct DeviantArtStashItem {
  std::vector<MultipartPart> parts;  // in the order they arrived
  bool published = false;
};

struct FakeDeviantArtState {
  std::string clientId = "41234";
  std::optional<std::string> clientSecret{};  // a Public app has none
  std::set<std::string> redirects{"http://127.0.0.1:52771/callback"};
  Json user = Json{{"userid", "5B1A3C2D-0000-4A11-9E3C-1234567890AB"},
                   {"username", "ada_draws"},
                   {"usericon", "https://a.deviantart.test/avatars/ada.png"},
                   {"type", "regular"}};
  bool deny = false;  // the user presses Cancel on the consent page
  std::optional<std::pair<int, Json>> whoamiFailure{};
  std::optional<std::pair<int, Json>> submitFailure{};
  std::optional<std::pair<int, Json>> publishFailure{};
  bool losePublishAnswer = false;  // the deviation is made; its answer never comes
  std::chrono::milliseconds holdBack{1500};
  std::set<std::string> accessTokens{};
  std::set<std::string> refreshTokens{};
  std::map<std::string, std::pair<std::string, std::string>>
      codes{};  // code -> redirect, challenge
  std::map<std::string, DeviantArtStashItem> stash{};
  std::vector<Json> publishForms{};
  std::vector<Json> tokenRequests{};
  std::vector<std::string> revoked{};
  std::vector<std::string> requests{};  // "METHOD path"
  int next = 1;
};

class FakeDeviantArt {
 public:
  FakeDeviantArt();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeDeviantArt();

  std::string url() const { return server_.url(""); }
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(state_->mutex);
    return f(state_->data);
  }
  // An access token and a refresh token the server accepts.
  std::pair<std::string, std::string> grant();

 private:
  struct Shared {
    std::mutex mutex;
    FakeDeviantArtState data;
  };
  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  LocalHttpServer server_;
};

}  // namespace tolvara::testing
