// A Nextcloud server for tests on 127.0.0.1, optionally installed in a sub-path: WebDAV PUT
// and DELETE under "/remote.php/dav/files/<user>/" with Basic auth, the OCS share API
// (create and delete public links, JSON answers and error bodies as Nextcloud sends them) and
// the public download addresses of its shares.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace tolvara::testing {

struct NextcloudShareRecord {
  std::string id;
  std::string token;
  std::string path;  // as the OCS call named it, relative to the user's files
  std::map<std::string, std::string> form;
};

class FakeNextcloudServer {
 public:
  // `basePath` is "" or a sub-path such as "/cloud"; the user owns the folders in `folders`
  // (paths relative to the user's files, "/" always exists).
  FakeNextcloudServer(std::string basePath, std::string user, std::string appPassword,
                      std::set<std::string> folders);

  std::string url(const std::string& path) const { return server_.url(basePath_ + path); }
  // "<base>/remote.php/dav/files/<user>" followed by `folder`.
  std::string davFolder(const std::string& folder) const;

  // What the server holds, by path relative to the user's files.
  std::map<std::string, std::string> files() const;
  std::vector<NextcloudShareRecord> shares() const;
  std::vector<std::string> requestLines() const;  // "METHOD path" in order

  // Answers every share creation with this HTTP status and OCS status code.
  void failSharesWith(int httpStatus, int ocsStatus, std::string message);
  // A share answer with a trailing "/" on its url, or without a token.
  void answerUrlWithSlash() { urlWithSlash_ = true; }
  void answerWithoutToken() { withoutToken_ = true; }

 private:
  bool authorised(const httplib::Request& request) const;
  void record(const httplib::Request& request);

  std::string basePath_;
  std::string user_;
  std::string appPassword_;
  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::set<std::string> folders_;
  std::map<std::string, std::string> files_;
  std::vector<NextcloudShareRecord> shares_;
  std::vector<std::string> requests_;
  int nextShareId_ = 17;
  std::optional<std::pair<int, int>> shareFailure_;
  std::string shareFailureMessage_;
  bool urlWithSlash_ = false;
  bool withoutToken_ = false;
};

}  // namespace tolvara::testing
