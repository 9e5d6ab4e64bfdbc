// Inkbunny for tests on 127.0.0.1: the form API as the site answers it. Sign-in with username
// and password (API access must be on) gives a session id; an upload of "uploadedfile[]" parts
// makes a hidden submission; the edit fills it in and shows it; sign-out ends the session. Every
// refusal is a 200 answer naming "error_code" and "error_message" (2: the session is not valid,
// 6: too many submissions this hour).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/local_server.h"
#include "support/multipart_parts.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeInkbunnySubmission {
  std::string id;
  std::vector<MultipartPart> files;
  std::vector<std::pair<std::string, std::string>> edit{};  // the last edit's fields, in order
  bool visible = false;
};

struct FakeInkbunnyState {
  std::string username = "InkWell";
  std::string password = "pa55 word-7f3e!";
  std::string userId = "196445";
  bool apiAccess = true;
  bool answerUserId = true;
  std::string sidPrefix = "ib-sid-9c41e7d2";
  std::set<std::string> sessions{};
  // The next upload or edit is refused with this code and message.
  std::optional<std::pair<int, std::string>> uploadRefusal{};
  std::optional<std::pair<int, std::string>> editRefusal{};
  bool codesAsText = false;  // "error_code" written as "2" rather than 2, as some answers do
  std::optional<int> uploadStatus{};  // answered with this status and an HTML page instead
  bool loseUploadAnswer = false;      // the submission is made; its answer never comes
  bool loseEditAnswer = false;        // the edit is made; its answer never comes
  std::chrono::milliseconds holdBack{1500};
  std::vector<std::vector<std::pair<std::string, std::string>>> logins{};
  std::vector<FakeInkbunnySubmission> submissions{};
  std::vector<std::string> logouts{};
  int uploadRequests = 0;
  int editRequests = 0;
  int next = 1;
};

class FakeInkbunny {
 public:
  FakeInkbunny();
  // Its handlers use the members below the server: it stops serving before they go.
  ~FakeInkbunny();

  std::string url() const { return server_.url(""); }
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(state_->mutex);
    return f(state_->data);
  }
  // A session as a sign-in would make it.
  std::string session();

 private:
  struct Shared {
    std::mutex mutex;
    FakeInkbunnyState data;
  };
  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  LocalHttpServer server_;
};

}  // namespace tolvara::testing
