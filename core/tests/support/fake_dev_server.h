// A Forem (DEV) server for tests on 127.0.0.1. It checks what Forem's API checks: the "api-key"
// header and the versioned "Accept" header, an article with a title, at most four tags of
// letters and digits, and answers with Forem's error bodies ({"error": ..., "status": ...}).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeDevAnswer {
  int status = 500;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

class FakeDevServer {
 public:
  explicit FakeDevServer(std::string apiKey = "dev-key-1");

  // "http://127.0.0.1:<port>", the community root.
  std::string base() const { return http_.url(""); }
  int port() const { return http_.port(); }

  // The next article create answers this instead of creating.
  void answerNextCreate(FakeDevAnswer answer);
  // What the next created article's answer leaves out ("id", "url").
  void omitFromCreated(std::vector<std::string> keys);

  std::vector<Json> articles() const;  // bodies of accepted creates, in order
  int createRequests() const;
  int userRequests() const;

  Json user = Json{{"type_of", "user"},
                   {"id", 123},
                   {"username", "ada"},
                   {"name", "Ada L."},
                   {"profile_image", "https://media.test/ada.png"}};

 private:
  mutable std::mutex mutex_;
  std::string apiKey_;
  std::optional<FakeDevAnswer> nextCreate_;
  std::vector<std::string> omitted_;
  std::vector<Json> articles_;
  int creates_ = 0;
  int users_ = 0;
  LocalHttpServer http_;
};

}  // namespace tolvara::testing
