// The free public file hosts for tests on 127.0.0.1: Catbox's "/user/api.php" (upload, delete
// with the account hash) and Litterbox's "/resources/internals/api.php" (upload with a
// retention), answering with a bare https address as the services do, and Catbox's home page.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace tolvara::testing {

struct PublicFileUpload {
  std::string api;  // "catbox" or "litterbox"
  std::map<std::string, std::string> fields;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

class FakePublicFileHost {
 public:
  static constexpr const char* kUserhash = "0123456789abcdef0123456789";

  FakePublicFileHost();

  std::string catboxApi() const { return server_.url("/user/api.php"); }
  std::string litterboxApi() const { return server_.url("/resources/internals/api.php"); }
  std::string home() const { return server_.url("/"); }

  std::vector<PublicFileUpload> uploads() const;
  // Catbox files still online, by name.
  std::set<std::string> catboxFiles() const;
  // The next answers to any request, in order, instead of the service's own.
  void answerNext(int status, std::string body, std::string contentType = "text/plain");
  int requestCount() const;

 private:
  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::vector<PublicFileUpload> uploads_;
  std::set<std::string> catboxFiles_;
  std::deque<std::pair<int, std::pair<std::string, std::string>>> canned_;
  int requests_ = 0;
  int nextName_ = 1;
};

}  // namespace tolvara::testing
