// A local stand-in for the parts of the Google Drive API that cloud sync uses: file listings
// with their query forms (app properties, folder by name, trashed), multipart creation and media
// updates with a version and a head revision per write, trash, the revision list in pages,
// revision downloads and keepForever, Google's error bodies, and a bearer token it checks. A
// hook lets another device write between a device's listing and its upload.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"
#include "util/json.h"

namespace tolvara::testing {

struct FakeDriveFile {
  std::string id{};
  std::string name{};
  std::string mimeType{};
  std::vector<std::string> parents{};
  std::map<std::string, std::string> appProperties{};
  bool trashed = false;
  long version = 1;
  std::string createdTime{};
  std::string content{};
  // Every write's revision id and content, oldest first.
  std::vector<std::pair<std::string, std::string>> revisions{};
  std::map<std::string, bool> keptForever{};
  // The size the listing says, where it is not the content's (a file far larger than the test
  // keeps).
  std::optional<long long> listedSize{};
};

class FakeGoogleDriveServer {
 public:
  FakeGoogleDriveServer();

  std::string base() const { return server_.url(""); }
  // The token requests must carry; "good" at the start.
  void acceptToken(const std::string& token);
  // Runs once, inside the next upload to an existing file, before the upload lands.
  void beforeNextUpdate(std::function<void(FakeGoogleDriveServer&)> hook);
  // Answers the next `times` requests whose path starts with `pathPrefix` with Google's error
  // body.
  void failNext(const std::string& pathPrefix, int status, const std::string& reason,
                const std::string& message = "failed", int times = 1);
  void clearFailures();
  // Revisions that can be downloaded only once kept forever (Drive drops unkept ones).
  void dropUnkeptRevisions() { dropUnkept_ = true; }
  void setRevisionPageSize(int size) { revisionPageSize_ = size; }

  // What another device does: creates a sync file, or writes the existing one.
  std::string addFile(FakeDriveFile file);
  void update(const std::string& id, const std::string& content);
  [[nodiscard]] std::optional<FakeDriveFile> file(const std::string& id) const;
  [[nodiscard]] std::vector<FakeDriveFile> files() const;
  // "METHOD path" of every request, in order.
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  bool authorised(const httplib::Request& request, httplib::Response& response);
  bool injected(const httplib::Request& request, httplib::Response& response);
  void updateLocked(FakeDriveFile& file, const std::string& content);
  std::string nextCreatedTime();

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::string token_ = "good";
  std::vector<FakeDriveFile> files_;
  int nextId_ = 1;
  int nextRevision_ = 1;
  int clock_ = 0;
  bool dropUnkept_ = false;
  int revisionPageSize_ = 1000;
  std::function<void(FakeGoogleDriveServer&)> beforeUpdate_;
  struct Failure {
    std::string pathPrefix;
    int status;
    std::string reason;
    std::string message;
    int times;
  };
  std::vector<Failure> failures_;
  std::vector<std::string> requests_;
};

}  // namespace tolvara::testing
