// Flickr for tests on 127.0.0.1, the web host and the upload host on one server: the OAuth 1.0a
// three-legged flow with form-encoded token answers, and the upload service with its XML
// answers. Every signature is recomputed from what arrived (query values, or the multipart text
// fields) with the keys Flickr knows, and a wrong one is refused as Flickr refuses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "support/multipart_parts.h"

namespace tolvara::testing {

struct FakeFlickrState {
  std::string appKey = "fl-key-3c9d2e";
  std::string appSecret = "fl-secret-77aa01";
  std::int64_t now = 1'800'000'000;  // the server's clock, Unix seconds
  // When set, `now` is read from here as each request arrives (a test whose time moves).
  std::function<std::int64_t()> clock{};
  std::string userNsid = "12345678@N01";
  std::string username = "adalens";
  std::string fullname = "Ada Lens";
  std::map<std::string, std::string> requestTokens{};  // token -> secret
  std::map<std::string, std::string> verifiers{};      // request token -> verifier
  std::map<std::string, std::string> accessTokens{};   // token -> secret
  std::vector<std::string> callbacks{};
  // Upload number (from 1) -> the err code and message Flickr answers it with.
  std::map<int, std::pair<int, std::string>> uploadFailures{};
  std::optional<int> loseUploadAnswer{};  // that upload is made; its answer never comes
  // Upload number -> the photo id text that upload is answered with (the photo is made).
  std::map<int, std::string> answeredIds{};
  std::chrono::milliseconds holdBack{1500};
  int uploadRequests = 0;
  std::vector<std::vector<MultipartPart>> photos{};  // accepted uploads, parts in order
  std::vector<std::string> photoIds{};
  int next = 1;
};

class FakeFlickr {
 public:
  FakeFlickr();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeFlickr();

  std::string url() const { return server_.url(""); }
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(state_->mutex);
    return f(state_->data);
  }
  // An access token and its secret the server accepts.
  std::pair<std::string, std::string> grant();

 private:
  struct Shared {
    std::mutex mutex;
    FakeFlickrState data;
  };
  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  LocalHttpServer server_;
};

}  // namespace tolvara::testing
