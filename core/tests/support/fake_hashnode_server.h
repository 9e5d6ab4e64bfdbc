// A Hashnode GraphQL server for tests on 127.0.0.1. It checks the raw token in "Authorization",
// answers the queries and mutations the adapter sends with GraphQL's shapes (data, or errors
// with extensions.code, on HTTP 200 as Hashnode does), refuses input fields the schema does not
// know, and serves the presigned image upload (PUT with the content type, then a confirm).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

class FakeHashnodeServer {
 public:
  explicit FakeHashnodeServer(std::string token = "hn-token-1");

  // The GraphQL endpoint, "http://127.0.0.1:<port>/".
  std::string endpoint() const { return http_.url("/"); }

  // The next GraphQL call answers this status and body instead.
  void answerNextCall(int status, Json body);
  // The next publishPost makes the post, then answers this status and body (a gateway that lost
  // the answer of a post that exists).
  void answerNextPublishAfterMaking(int status, Json body);

  std::vector<Json> publishInputs() const;
  // Every document sent, whatever it was answered.
  std::vector<std::string> queries() const;
  std::vector<std::size_t> uploadedBytes() const;
  std::vector<std::string> uploadTypes() const;

  Json me = Json{{"id", "u1"},
                 {"username", "ada"},
                 {"name", "Ada"},
                 {"profilePicture", "https://cdn.test/ada.png"},
                 {"publications",
                  {{"edges", Json::array({{{"node",
                                            {{"id", "0123456789abcdef01234567"},
                                             {"title", "Ada's Blog"},
                                             {"url", "https://ada.hashnode.dev"}}}}})}}}};
  bool confirmWithoutCdn = false;

 private:
  Json handle(const Json& request, int& status);

  mutable std::mutex mutex_;
  std::string token_;
  std::optional<std::pair<int, Json>> next_;
  std::optional<std::pair<int, Json>> afterPublish_;
  std::vector<Json> inputs_;
  std::vector<std::string> queries_;
  std::vector<std::size_t> uploaded_;
  std::vector<std::string> uploadTypes_;
  int uploads_ = 0;
  LocalHttpServer http_;
};

}  // namespace tolvara::testing
