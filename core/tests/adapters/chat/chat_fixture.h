// The shared set-up of the chat adapter tests: requests recorded as the fake servers saw them,
// a context whose log, progress lines and waits the tests read, and media files on disk.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/adapter_context.h"
#include "model/post_variant.h"
#include "support/local_server.h"
#include "support/temp_folder.h"
#include "util/json.h"

namespace tolvara::testing {

// One request as a fake server received it.
struct SeenRequest {
  std::string method;
  std::string path;  // decoded
  std::vector<std::pair<std::string, std::string>> query;
  std::map<std::string, std::string> headers;  // names lower case
  std::string body;
  std::map<std::string, std::string> fields;  // multipart text fields
  struct File {
    std::string field;
    std::string fileName;
    std::string contentType;
    std::string content;
  };
  std::vector<File> files;

  std::optional<std::string> header(const std::string& lowerName) const;
  std::optional<std::string> queryValue(const std::string& name) const;
  std::optional<std::string> field(const std::string& name) const;
  const File* file(const std::string& field) const;
  Json json() const;  // the body as JSON; null when it is none
};

SeenRequest seenRequest(const httplib::Request& request);
void answerJson(httplib::Response& response, int status, const Json& body);

// Appends to a list that the server thread writes and the test reads.
class RequestLog {
 public:
  SeenRequest add(const httplib::Request& request);
  std::vector<SeenRequest> all() const;
  std::vector<SeenRequest> to(const std::string& method, const std::string& pathPart) const;

 private:
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

class ChatFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext(
      std::shared_ptr<CancellationSignal> cancellation = nullptr);

  // An image (or any file) of `size` bytes on disk.
  MediaAttachment media(const std::string& id, const std::string& mimeType,
                        std::int64_t size = 1024, const std::string& fileName = "");

  static PostVariant post(const std::string& text);
  static PostVariant thread(const std::vector<std::string>& parts);

  bool logged(const std::string& needle) const;
  bool anyLogContains(const std::string& needle) const { return logged(needle); }
  bool progressed(const std::string& line) const;

  TempFolder folder;
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<std::chrono::microseconds> waits;  // flood waits, observed instead of slept
  std::chrono::milliseconds timeout{1500};
};

}  // namespace tolvara::testing
