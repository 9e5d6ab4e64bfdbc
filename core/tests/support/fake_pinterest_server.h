// Pinterest for tests on 127.0.0.1: the production API (which also serves the website's sign-in
// page) and the API Sandbox as two servers with one shared state. They check what Pinterest
// checks: Basic client authentication and codes at the token endpoints, bearer tokens per
// environment, paged boards, Pins with base64 images or a processed video, the video upload slot
// with its S3-style storage form, and Trial apps refused in production (code 29).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakePinterestState {
  std::string appId = "1500000";
  std::string appSecret = "pinterest-app-secret-0123456789";
  std::set<std::string> redirects{"http://localhost:52771/callback"};
  bool trialApp = true;  // production refuses Pins of a Trial app
  Json user = Json{{"username", "ada_makes"},
                   {"id", 987654321},
                   {"account_type", "BUSINESS"},
                   {"business_name", "Ada Makes"},
                   {"profile_image", "https://i.pinimg.test/ada.jpg"}};
  std::map<std::string, std::vector<Json>> boards{
      {"production",
       {Json{{"id", "111"}, {"name", "Grandma\u2019s Recipes"}, {"privacy", "PUBLIC"}},
        Json{{"id", "222"}, {"name", "Garden"}}}},
      {"sandbox", {}}};
  std::size_t pageSize = 250;  // boards per page the server answers with
  int processingPolls = 0;     // media polls answered "registered" before the outcome
  bool videoFails = false;
  std::map<std::string, int> pinFailures{};  // Pin creates answered with this status instead
  bool slowPins = false;                     // the Pin is made; its answer comes too late
  std::chrono::milliseconds holdBack{1500};
  Json tokenExtras = Json::object();            // fields that replace those of every token answer
  std::map<std::string, std::string> tokens{};  // access token -> environment
  std::map<std::string, std::string> refreshTokens{};
  std::map<std::string, std::string> codes{};  // code -> redirect_uri
  std::vector<Json> pins{};                    // with "environment" added
  std::vector<Json> tokenRequests{};           // form fields of every token request
  std::vector<std::string> uploads{};          // bytes that reached the storage
  std::vector<std::string> requests{};         // "environment METHOD path"
  int pinCreates = 0;
  int next = 1;
};

class FakePinterest {
 public:
  FakePinterest();

  std::string production() const { return production_.url(""); }
  std::string sandbox() const { return sandbox_.url(""); }
  // Changes or reads the shared state under its lock.
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(state_->mutex);
    return f(state_->data);
  }
  // Opened when the first Pin request has arrived.
  const Latch& pinArrived() const { return state_->pinArrived; }
  // A token the given environment accepts.
  std::string grant(const std::string& environment);

 private:
  struct Shared {
    std::mutex mutex;
    FakePinterestState data;
    Latch pinArrived;
  };
  void routes(LocalHttpServer& server, const std::string& environment);

  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  LocalHttpServer production_;
  LocalHttpServer sandbox_;
};

}  // namespace tolvara::testing
